// Finding and loading extension libraries, and reading the bytes a library hands back.

#include "extension/extensionlibrary.h"
#include "extension/librarymemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quellmar {
namespace {

// Gives the path of a name inside the temporary directory as a std::string.
std::string pathIn(const QTemporaryDir& dir, const char* name)
{
    return dir.filePath(QString::fromUtf8(name)).toStdString();
}

// Writes text so the file exists but cannot load as a library; a failed ASSERT here returns only
// from this helper.
void touch(const std::string& path, const char* content = "not a library")
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The second directory is given with a trailing slash; when a name exists in both, the first
// directory wins.
TEST(ExtensionLibraryFind, NamesAreLookedUpInTheDirectoriesInOrder)
{
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    touch(pathIn(first, "a.so"));
    touch(pathIn(second, "a.so"));
    touch(pathIn(second, "b.so"));
    touch(pathIn(second, "plain.so"));
    touch(pathIn(second, "plain"));
    touch(pathIn(second, "noext.so"));
    ASSERT_TRUE(QDir(second.path()).mkdir(QStringLiteral("dir.so")));
    const std::vector<std::string> directories{first.path().toStdString(),
                                               second.path().toStdString() + "/"};
    const struct
    {
        std::string name;
        // The found path, or empty when the search must fail.
        std::string path; // empty: an error with this errno
        int error;
    } cases[] = {
        {"a.so", pathIn(first, "a.so"), 0},
        {"b.so", pathIn(second, "b.so"), 0},
        {"plain", pathIn(second, "plain"), 0}, // the name as written comes first
        {"noext", pathIn(second, "noext.so"), 0},
        {"dir.so", "", ENOENT}, // a directory is no library
        {"c.so", "", ENOENT},
        {"", "", EINVAL},
        {".", "", EINVAL},
        {"..", "", EINVAL},
        {"sub/a.so", "", EINVAL},
        {"../a.so", "", EINVAL},
        {pathIn(second, "b.so"), pathIn(second, "b.so"), 0}, // an absolute path as it is
        {pathIn(second, "../x/../b.so"), "", ENOENT},
    };
    for (const auto& c : cases) {
        const auto found = findExtensionLibrary(c.name, directories);
        if (c.path.empty()) {
            // A failure must carry the expected errno and a non-empty reason.
            ASSERT_FALSE(found.ok()) << c.name;
            EXPECT_EQ(found.error().errnoValue, c.error) << c.name;
            EXPECT_FALSE(found.error().reason.empty());
        } else {
            // The reason is printed if the search fails when a path was expected.
            ASSERT_TRUE(found.ok()) << c.name << ": " << found.error().reason;
            EXPECT_EQ(*found, c.path);
        }
    }
    // The reason for a name found nowhere lists the searched directories, the first one at least.
    const auto missing = findExtensionLibrary("c.so", directories);
    EXPECT_NE(missing.error().reason.find(first.path().toStdString()), std::string::npos);
}

TEST(ExtensionLibraryFind, SearchPathIsTheProgramDirectoryThenTheVariable)
{
    // The program directory is the canonical path of /proc/self/exe with its last part cut off.
    const auto program = programDirectory();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program, QFileInfo(QString::fromStdString("/proc/self/exe"))
                           .canonicalFilePath()
                           .section(QLatin1Char('/'), 0, -2)
                           .toStdString());
    ::setenv(kExtensionPathVariable, "/opt/a::/opt/b/:/opt/a:", 1);
    EXPECT_EQ(extensionSearchDirectories(),
              (std::vector<std::string>{program, "/opt/a", "/opt/b"}));
    ::unsetenv(kExtensionPathVariable);
    // With the variable unset only the program directory is searched; the test leaves it unset.
    EXPECT_EQ(extensionSearchDirectories(), (std::vector<std::string>{program}));
}

TEST(ExtensionLibraryFind, FileNameOfTheSetIsShiftJisUpToItsZero)
{
    // The length 14 includes the bytes after the zero, which the name must not contain.
    EXPECT_EQ(extensionFileName(ByteBuffer("device.so\0junk", 14)), "device.so");
    // Bytes in Shift JIS come back as the UTF-8 text on the right.
    EXPECT_EQ(extensionFileName(ByteBuffer("\x83\x65\x83\x58\x83\x67.so")), "テスト.so");
    // An empty buffer gives an empty name.
    EXPECT_EQ(extensionFileName(ByteBuffer()), "");
}

TEST(ExtensionLibraryLoad, FailuresSayWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    touch(pathIn(dir, "junk.so"));
    // A file that exists but is not a library fails, and its reason names the file.
    const auto junk = ExtensionLibrary::loadFile(pathIn(dir, "junk.so"));
    ASSERT_FALSE(junk.ok());
    EXPECT_NE(junk.error().reason.find("junk.so"), std::string::npos);
    const auto noEntry = ExtensionLibrary::loadFile(FIXED_PLUGIN_DIR "/no_entry.so");
    ASSERT_FALSE(noEntry.ok());
    EXPECT_NE(noEntry.error().reason.find("exports no CallBackVKR"), std::string::npos);
    // This library answers the type query with 0x65 and QM_SUCCESS when called directly, without
    // any host.
    const auto good = ExtensionLibrary::loadFile(FIXED_PLUGIN_DIR "/type65.so");
    ASSERT_TRUE(good.ok()) << good.error().reason;
    DllCallBlock request{};
    DllCallBlock response{};
    request.code = QM_QUERY_TYPE;
    EXPECT_EQ(good->call(response, request), QM_SUCCESS);
    EXPECT_EQ(response.param, 0x65);
}

// Two readable pages, then one that is not.
class GuardedPages
{
public:
    // Maps three pages read-write, fills the first two with 'a', then takes all access away from
    // the third so that any read past the second page faults.
    GuardedPages()
    {
        m_page = std::size_t(::sysconf(_SC_PAGESIZE));
        void* memory =
            ::mmap(nullptr, 3 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // EXPECT in place of ASSERT, since a constructor cannot return from the test.
        EXPECT_NE(memory, MAP_FAILED);
        m_memory = static_cast<char*>(memory);
        std::memset(m_memory, 'a', 2 * m_page);
        EXPECT_EQ(::mprotect(m_memory + 2 * m_page, m_page, PROT_NONE), 0);
    }
    // Unmaps all three pages, the guard page included.
    ~GuardedPages() { ::munmap(m_memory, 3 * m_page); }
    // The last `n` readable bytes.
    char* tail(std::size_t n) const { return m_memory + 2 * m_page - n; }
    // The first byte of the guard page.
    char* unreadable() const { return m_memory + 2 * m_page; }

private:
    // The system page size, read once in the constructor.
    std::size_t m_page = 0;
    char* m_memory = nullptr;
};

// Both copy paths must refuse unreadable memory with an empty optional and never fault, so each
// case runs under the kernel path and the pipe path.
TEST(LibraryMemory, CopiesOnlyWhatCanBeRead)
{
    GuardedPages pages;
    std::memcpy(pages.tail(8), "abc\0wxyz", 8);
    for (const auto path : {LibraryCopyPath::Kernel, LibraryCopyPath::Pipe}) {
        setLibraryCopyPath(path);
        const auto name = path == LibraryCopyPath::Kernel ? "kernel" : "pipe";
        EXPECT_EQ(copyLibraryBytes(pages.tail(8), 8), ByteBuffer("abc\0wxyz", 8)) << name;
        // Nine bytes reach one byte into the guard page, so the whole copy is refused rather than
        // cut short.
        EXPECT_EQ(copyLibraryBytes(pages.tail(8), 9), std::nullopt) << name;
        EXPECT_EQ(copyLibraryBytes(pages.unreadable(), 1), std::nullopt) << name;
        EXPECT_EQ(copyLibraryBytes(nullptr, 1), std::nullopt) << name;
        // A null pointer is only accepted with size 0, which gives an empty buffer.
        EXPECT_EQ(copyLibraryBytes(nullptr, 0), ByteBuffer()) << name;
        // 4097 bytes spans a page boundary when pages are 4096 bytes; value_or("?") turns a
        // failure into size 1 so the mismatch shows.
        EXPECT_EQ(copyLibraryBytes(pages.tail(4097), 4097).value_or("?").size(), 4097) << name;

        // Text stops at the first zero: "abc" of "abc\0wxyz".
        EXPECT_EQ(copyLibraryText(pages.tail(8), 100), ByteBuffer("abc")) << name;
        // No zero comes before the guard page, so the text ends with the last readable byte.
        EXPECT_EQ(copyLibraryText(pages.tail(4), 100), ByteBuffer("wxyz")) << name; // cut there
        // The limit of 2 cuts the text before any zero or unreadable byte is reached.
        EXPECT_EQ(copyLibraryText(pages.tail(4), 2), ByteBuffer("wx")) << name;
        EXPECT_EQ(copyLibraryText(pages.unreadable(), 100), std::nullopt) << name;
        EXPECT_EQ(copyLibraryText(nullptr, 100), std::nullopt) << name;
    }
    // The kernel path is selected again so later tests do not run on the pipe path.
    setLibraryCopyPath(LibraryCopyPath::Kernel);
}

} // namespace
} // namespace quellmar
