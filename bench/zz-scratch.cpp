/*
 * Writes 10,000 small plain messages to a temporary folder, then times six ways of listing it:
 * walking alone, or walking while adding rows to a report control, reading fields directly, or
 * taking them from a read-ahead on a four-thread pool. Each way prints its seconds and the number
 * of files visited, and the whole set runs twice, so the second round shows times with the files
 * already cached.
 */
#include "frame/MessageRowReader.h"
#include "frame/MessageFileWalk.h"
#include "frame/MessageRowReadAhead.h"
#include "frame/ListingCells.h"
#include "views/ListReportCtrl.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QFile>
#include <cstdio>
int main(int argc,char**argv){ qputenv("QT_QPA_PLATFORM","offscreen"); QApplication app(argc,argv); QTemporaryDir d; QString folder=d.path();
 // Zero-padded names keep file name order equal to number order; for example, 42 becomes msg00042.
 for (int i = 0; i < 10000; ++i) { QFile f(folder + QStringLiteral("/msg%1.eml").arg(i, 5, 10, QLatin1Char('0'))); f.open(QIODevice::WriteOnly);
   QByteArray m = "From: Sender " + QByteArray::number(i) + " <s@example.com>\r\nTo: Reader <reader@example.com>\r\nSubject: Report number " + QByteArray::number(i) + "\r\nDate: Tue, 14 Mar 2023 12:00:00 +0000\r\nContent-Type: text/plain\r\n\r\n"; for(int l=0;l<20;++l) m+="The quick brown fox jumps over the lazy dog.\r\n"; f.write(m);}
 QThreadPool pool; pool.setMaxThreadCount(4);
 auto run=[&](const char* name, bool ra, bool real, bool model){ CListReportCtrl ctrl; QElapsedTimer t; t.start(); int n=0;
   // Without real reading, the read-ahead gets a reader that returns empty fields, so only its own
   // overhead is timed.
   CMessageRowReadAhead rd(pool, real? &ReadMessageRowFields : [](const QString&){return MessageRowFields();});
   CMessageFileWalk w(false, []{return false;}, [&](const QString& p){ MessageRowFields f = ra? rd.Take(p, []{}) : (real? ReadMessageRowFields(p): MessageRowFields()); if(model) ctrl.AddRow(BuildMessageRow(p,f)); ++n;});
   // The folder listing is handed to the read-ahead only when it is in use.
   if(ra) w.SetFolderRead([&](const QStringList&c){rd.FolderRead(c);});
   w.ListMessageFiles(folder); std::printf("%-30s %.3f (%d)\n",name,t.nsecsElapsed()/1e9,n);};
 for(int k=0;k<2;++k){
 run("walk only",false,false,false); run("walk+model",false,false,true); run("walk+sync read",false,true,false); run("walk+ra trivial",true,false,false); run("walk+ra real",true,true,false); run("walk+ra real+model",true,true,true);}
}
