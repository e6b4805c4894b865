#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

// A digest of a file's bytes, for telling two versions of one file apart within one run of the
// program: what the data file held when the window read or wrote it against what it holds now.
namespace sigil {

// A fast digest, not kept anywhere (it may differ from one run to the next). The bytes may come in
// pieces of any size: the digest depends on the bytes alone.
class ContentDigest {
public:
    void add(QByteArrayView bytes);
    quint64 result() const;
    static quint64 of(QByteArrayView bytes);

private:
    static constexpr qsizetype kBlock = 64 * 1024;
    size_t m_state = 0x9e3779b97f4a7c15u;
    qint64 m_total = 0;
    QByteArray m_pending; // the start of a block still to come
};

// Passes every write on to `target` and digests the bytes it took: a file's digest is had while it
// is written, without reading it again.
class DigestingWriter : public QIODevice {
public:
    explicit DigestingWriter(QIODevice& target);
    quint64 digest() const { return m_digest.result(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice& m_target;
    ContentDigest m_digest;
};

} // namespace sigil
