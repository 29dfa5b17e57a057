// The page cache as a read found it: pages cached before stay, pages the read brought in go, and
// nothing goes from a file that is being written.
#include "platform/PageCache.h"
#include "platform/probe/ImageProbe.h"
#include "platform/DriveTable.h"
#include "platform/FileLayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <utime.h>

using namespace vantor;

namespace {

constexpr qint64 kSize = qint64(8) << 20;

// A file of kSize bytes, written a while ago and not cached at all. The folder is in the build
// tree: a temporary folder may be memory (tmpfs), whose pages never leave.
struct ColdFile {
    QTemporaryDir dir{QStringLiteral(VANTOR_BINARY_DIR "/pagecache-XXXXXX")};
    QString path = dir.filePath(QStringLiteral("big.bin"));
    ColdFile()
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(QByteArray(kSize, 'x')), kSize);
        file.flush();
        ::fsync(file.handle());
        file.close();
        age(3600);
        drop();
    }
    void age(int seconds) const
    {
        const time_t then = ::time(nullptr) - seconds;
        const utimbuf times{then, then};
        ::utime(QFile::encodeName(path).constData(), &times);
    }
    void drop() const
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
    // Reads `length` bytes from `offset`, as a reader would. With `exactly`, the kernel reads
    // nothing ahead: the pages cached afterwards are those read, and no more arrive later.
    void read(qint64 offset, qint64 length, bool exactly = false) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        if (exactly)
            ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_RANDOM);
        file.seek(offset);
        while (length > 0) {
            const QByteArray chunk = file.read(std::min<qint64>(length, 1 << 20));
            ASSERT_FALSE(chunk.isEmpty());
            length -= chunk.size();
        }
    }
    qint64 cached() const { return ResidencyOf(path).value_or(CacheResidency{}).cachedPages; }
    qint64 pages() const { return ResidencyOf(path).value_or(CacheResidency{}).pages; }
};

}  // namespace

TEST(PageCache, PagesCachedBeforeStayAndPagesTheReadBroughtInGo)
{
    ColdFile f;
    ASSERT_TRUE(ResidencyOf(f.path).has_value());
    ASSERT_EQ(f.cached(), 0) << "the file system keeps the pages: nothing to measure here";
    // The user had read the first quarter.
    f.read(0, kSize / 4, true);
    const qint64 before = f.cached();
    ASSERT_GE(before, f.pages() / 4 - 1);
    {
        PageCacheGuard guard(f.path);
        f.read(0, kSize);
        EXPECT_EQ(f.cached(), f.pages()) << "the whole file was read into the cache";
    }
    EXPECT_EQ(f.cached(), before) << "only the user's quarter is left";
}

TEST(PageCache, AFileWrittenRecentlyOrWhileReadKeepsItsPages)
{
    ColdFile f;
    {
        f.age(5);   // written a moment ago: another program may still be writing it
        PageCacheGuard guard(f.path);
        f.read(0, kSize);
    }
    EXPECT_EQ(f.cached(), f.pages());

    f.age(3600);
    f.drop();
    {
        PageCacheGuard guard(f.path);
        f.read(0, kSize);
        QFile file(f.path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }
    EXPECT_GE(f.cached(), f.pages() - 1) << "a file that changed while it was read is left alone";
}

// The probe's readings of one file (hash, then decode) are one reading: the cache is left as found
// once the probe is done with the file.
TEST(PageCache, TheProbeLeavesTheCacheAsItFoundIt)
{
    ColdFile f;
    DriveTable drives(f.dir.path());
    FileLayer files(drives);
    ImageProbe probe(files);
    const QString winPath = QStringLiteral("C:") + QString(f.path).replace(u'/', u'\\');
    ASSERT_TRUE(probe.FileHashes(winPath).ok());
    EXPECT_EQ(f.cached(), f.pages()) << "kept while the probe may read it again";
    probe.setImageFile(QString());
    EXPECT_EQ(f.cached(), 0);
}
