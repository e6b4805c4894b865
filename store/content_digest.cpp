/*
 * Digests a stream of bytes in 64 KiB blocks, also while they are written to a device. add() folds
 * full blocks into m_state and holds the remainder in m_pending. result() folds in that remainder
 * and the total on a copy of the state, so adding can go on afterwards.
 */
#include "store/content_digest.h"

#include <QHash>

#include <algorithm>

namespace sigil {

void ContentDigest::add(QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype size = bytes.size();
    m_total += size;
    // The bytes are digested in whole blocks, each block's digest seeding the next, so that where
    // the pieces were cut does not matter.
    if (!m_pending.isEmpty()) {
        // With 65000 bytes pending and 1000 arriving, 536 complete the block and 464 start the
        // next.
        const qsizetype take = std::min(size, kBlock - m_pending.size());
        m_pending.append(data, take);
        data += take;
        size -= take;
        if (m_pending.size() < kBlock)
            return;
        m_state = qHashBits(m_pending.constData(), size_t(kBlock), m_state);
        m_pending.resize(0);
    }
    for (; size >= kBlock; data += kBlock, size -= kBlock)
        m_state = qHashBits(data, size_t(kBlock), m_state);
    if (size > 0) {
        m_pending.reserve(kBlock);
        m_pending.append(data, size);
    }
}

quint64 ContentDigest::result() const
{
    size_t state = m_state;
    if (!m_pending.isEmpty())
        state = qHashBits(m_pending.constData(), size_t(m_pending.size()), state);
    return qHashBits(&m_total, sizeof m_total, state);
}

quint64 ContentDigest::of(QByteArrayView bytes)
{
    ContentDigest digest;
    digest.add(bytes);
    return digest.result();
}

DigestingWriter::DigestingWriter(QIODevice& target) : m_target(target)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 DigestingWriter::readData(char*, qint64) { return -1; }

qint64 DigestingWriter::writeData(const char* data, qint64 size)
{
    const qint64 taken = m_target.write(data, size);
    // After a short write only the accepted bytes count, and a failed one adds none.
    if (taken > 0)
        m_digest.add(QByteArrayView(data, taken));
    return taken;
}

} // namespace sigil
