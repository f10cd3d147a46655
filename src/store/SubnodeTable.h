#pragma once
// @short The subnodes of one node (rows of SLENTRY: nid, bidData, bidSub) and a node's block map.

#include <QList>
#include <QtGlobal>

/// The subnodes of one node: three lists appended in step, row i being the i-th of each.
class CSubnodeTable
{
public:
    CSubnodeTable() { Reserve(10); }

    void Add(qint64 nid, qint64 bidData, qint64 bidSub)
    {
        m_nids.append(nid);
        m_dataBids.append(bidData);
        m_subBids.append(bidSub);
    }
    void Clear()
    {
        m_nids.clear();
        m_dataBids.clear();
        m_subBids.clear();
    }
    int Count() const { return int(m_nids.size()); }
    qint64 Nid(int row) const { return m_nids.at(row); }
    qint64 DataBid(int row) const { return m_dataBids.at(row); }
    qint64 SubBid(int row) const { return m_subBids.at(row); }
    /// The first row whose node id is `nid`, or -1.
    int Find(quint32 nid) const
    {
        for (int i = 0; i < Count(); ++i)
            if (quint64(m_nids.at(i)) == nid)
                return i;
        return -1;
    }

private:
    void Reserve(int n)
    {
        m_nids.reserve(n);
        m_dataBids.reserve(n);
        m_subBids.reserve(n);
    }
    QList<qint64> m_nids;
    QList<qint64> m_dataBids;
    QList<qint64> m_subBids;
};

/// Where each data block lies within a node's joined data: start offsets and sizes, in step.
struct NodeBlockMap {
    QList<quint32> offsets;
    QList<quint32> sizes;

    void Append(quint32 offset, quint32 size)
    {
        offsets.append(offset);
        sizes.append(size);
    }
    int Count() const { return int(offsets.size()); }
    void Clear()
    {
        offsets.clear();
        sizes.clear();
    }
};
