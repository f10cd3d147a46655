#pragma once
// @short The framework's archive over a byte device: little-endian numbers and its form of a text.

#include <QString>
#include <QtGlobal>

#include <stdexcept>

class QIODevice;

/// Raised when an archive cannot be read (it ends early or a length is impossible) or written.
class CArchiveException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Reads or writes one device. A text is written as the byte 0xFF and the 16-bit mark 0xFFFE, its
/// length in characters (one byte below 255, else 0xFF and 16 bits below 0xFFFE, else 0xFF, 0xFFFF
/// and 32 bits), then its UTF-16LE characters; texts of one byte per character are read too.
class CArchive
{
public:
    enum Mode { load, store };

    CArchive(QIODevice* device, Mode mode) : m_device(device), m_mode(mode) {}

    bool IsLoading() const { return m_mode == load; }
    bool IsStoring() const { return m_mode == store; }

    CArchive& operator<<(quint8 value);
    CArchive& operator<<(quint16 value);
    CArchive& operator<<(quint32 value);
    CArchive& operator<<(const QString& text);

    CArchive& operator>>(quint8& value);
    CArchive& operator>>(quint16& value);
    CArchive& operator>>(quint32& value);
    CArchive& operator>>(QString& text);

private:
    void Write(const void* data, qint64 size);
    void Read(void* data, qint64 size);
    quint32 ReadStringLength(bool& wide);

    QIODevice* m_device;
    Mode m_mode;
};
