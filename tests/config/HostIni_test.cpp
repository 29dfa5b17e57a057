/*
 * Checks how the host file is read into HostSettings. Each case writes the file through the
 * ConfigTest fixture, reads it with ReadpellixINI and compares one summary text built by describe.
 * Reading twice into the same HostSettings shows which fields are replaced and which survive. A
 * missing file, or a link to nothing, must return its own result and raise one critical box of
 * three paragraphs. ThumbnailPattern and CacheThumbsValue are tested apart, as functions of their
 * text arguments alone.
 */
#include "ConfigFixture.h"

#include "config/HostIni.h"
#include "config/ThumbnailPattern.h"

using namespace vantor;
using namespace vantor::test;

namespace {

// Puts every compared field into one text, so a single EXPECT_EQ shows every difference at once.
// OtherDatabases is joined with '|', which is why the expected texts separate those paths that
// way.
QString describe(const HostSettings &h)
{
    return QStringLiteral("engine=%1 server=%2 path=%3 others=%4 like=%5 login=%6/%7")
        .arg(h.DatabaseEngine, h.DatabaseServer, h.DatabasePath, h.OtherDatabases.join(u'|'), h.LikeWildcard,
             h.DatabaseUser, h.DatabasePassword);
}

}  // namespace

TEST_F(ConfigTest, HostSettingsFollowTheHostFile)
{
    // Each case gives the host file's lines and the summary expected after one read. A line is
    // split at its first " - ", so the password value keeps its inner " - ". Other databases get a
    // trailing backslash when they lack one, and blank ones are dropped. With one other database
    // or none, the current path is the only entry. LikeWildcard comes out as % in every case.
    const struct {
        QStringList lines;
        QString expected;
    } cases[] = {
        {{"Database Engine - ACCESS", "Database Path - C:\\Data\\"},
         "engine=ACCESS server= path=C:\\Data\\ others=C:\\Data\\ like=% login=pellix/wxqz"},
        {{"Database Engine - ACCESS", "Database Path - C:\\Data\\", "Other Databases - C:\\A\\",
          "Other Databases - D:\\B", "Other Databases - E:\\C\\"},
         "engine=ACCESS server= path=C:\\Data\\ others=C:\\A\\|D:\\B\\|E:\\C\\ like=% login=pellix/wxqz"},
        // A single other database stands for the current one.
        {{"Database Path - C:\\Data\\", "Other Databases - C:\\A\\"},
         "engine= server= path=C:\\Data\\ others=C:\\Data\\ like=% login=pellix/wxqz"},
        {{"Database Path - C:\\Data\\", "Other Databases -    ", "Other Databases - C:\\A\\",
          "Other Databases - ", "Other Databases - D:\\B\\"},
         "engine= server= path=C:\\Data\\ others=C:\\A\\|D:\\B\\ like=% login=pellix/wxqz"},
        {{"Database Engine - POSTGRESQL", "Database Server - db.local:5433", "Database Path - C:\\Data\\",
          "Database User - scanner", "Database Password - s3cr - et"},
         "engine=POSTGRESQL server=db.local:5433 path=C:\\Data\\ others=C:\\Data\\ like=% login=scanner/s3cr - et"},
        // Later lines win; keys are matched case-sensitively.
        {{"Database Engine - MSDE", "Database Engine - SQL SERVER", "database path - C:\\X\\", "Database Path - C:\\Y\\"},
         "engine=SQL SERVER server= path=C:\\Y\\ others=C:\\Y\\ like=% login=pellix/wxqz"},
    };
    // A fresh HostSettings is used for each case, so no field carries over from the case before.
    for (const auto &c : cases) {
        ASSERT_TRUE(writeHostIni(c.lines));
        HostSettings host;
        EXPECT_EQ(ReadpellixINI(hostIniPath(), host, env.boxes), HostIniRead::Ok);
        EXPECT_EQ(describe(host), c.expected) << c.lines.join(u'|').toStdString();
    }
    // A readable host file never raises a message box, whatever lines it holds.
    EXPECT_TRUE(env.boxes.shown().isEmpty());
}

TEST_F(ConfigTest, ASecondReadReplacesEngineAndServerButKeepsAMissingPath)
{
    HostSettings host;
    ASSERT_TRUE(writeHostIni({"Database Engine - MSDE", "Database Server - HOST1", "Database Path - C:\\Data\\",
                              "Database User - someone", "Thumbnail Spec - tn_", "Thumbnail Spec Type - prefix"}));
    ASSERT_EQ(ReadpellixINI(hostIniPath(), host, env.boxes), HostIniRead::Ok);
    // The second file names only the engine. The expected summary shows the server emptied and the
    // user and password back at their defaults. DatabasePath and the thumbnail spec and type keep
    // the values from the first read.
    ASSERT_TRUE(writeHostIni({"Database Engine - ACCESS"}));
    ASSERT_EQ(ReadpellixINI(hostIniPath(), host, env.boxes), HostIniRead::Ok);
    EXPECT_EQ(describe(host), QStringLiteral("engine=ACCESS server= path=C:\\Data\\ others=C:\\Data\\ like=% login=pellix/wxqz"));
    EXPECT_EQ(ThumbnailPattern(host), QStringLiteral("tn_*.*"));
}

TEST_F(ConfigTest, AMissingOrUnreadableHostFileIsReportedInThreeParagraphs)
{
    // The middle paragraph that both messages share.
    const QString persist = QStringLiteral("If this error persists, please email support@quillon.example for assistance.");
    HostSettings host;
    host.DatabaseEngine = QStringLiteral("ACCESS");
    host.DatabasePath = QStringLiteral("C:\\Old\\");
    host.OtherDatabases = {QStringLiteral("C:\\Old\\"), QStringLiteral("C:\\Other\\")};

    // With the fixture's file removed the read gives NotFound.
    ASSERT_TRUE(QFile::remove(hostIniPath()));
    EXPECT_EQ(ReadpellixINI(hostIniPath(), host, env.boxes), HostIniRead::NotFound);
    // A symbolic link to a file that does not exist is there by name but cannot be opened, which
    // gives Unreadable rather than NotFound.
    ASSERT_TRUE(QFile::link(env.root.path() + QStringLiteral("/gone.ini"), hostIniPath()));
    EXPECT_EQ(ReadpellixINI(hostIniPath(), host, env.boxes), HostIniRead::Unreadable);

    ASSERT_EQ(env.boxes.shown().size(), 2);
    // Paragraphs are separated by a blank line written as two CR LF pairs, so splitting on that
    // gives exactly three parts when the rule holds.
    const QStringList notFound = env.boxes.shown()[0].text.split(QStringLiteral("\r\n\r\n"));
    const QStringList unreadable = env.boxes.shown()[1].text.split(QStringLiteral("\r\n\r\n"));
    EXPECT_EQ(notFound, (QStringList{QStringLiteral("pellix.ini not found"), persist,
                                     QStringLiteral("Possible cause - Pellix first run setup not completed or Vantor not "
                                                    "installed / located it correct location (must be installed in "
                                                    "subfolder of Pellix install), or Pellix UnInstalled / Not Installed")}));
    EXPECT_EQ(unreadable, (QStringList{QStringLiteral("Unable to Read pellix.ini"), persist,
                                       QStringLiteral("Possible cause - Vantor not installed / located it correct location "
                                                      "(must be installed in subfolder of Pellix install), or Pellix "
                                                      "UnInstalled / Not Installed")}));
    for (const MessageBoxRequest &box : env.boxes.shown()) {
        EXPECT_EQ(box.style, mb::Critical);
        EXPECT_EQ(box.title, QStringLiteral("Vantor"));
    }
    // After the failed reads the engine, other databases and wildcard are empty. DatabasePath
    // keeps its old value, so a failed read clears some fields but not the path.
    EXPECT_EQ(describe(host), QStringLiteral("engine= server= path=C:\\Old\\ others= like= login=pellix/wxqz"));
}

TEST(ThumbnailPattern, FollowsTheTypeInAnyLetterCase)
{
    // The type word decides where the spec goes around the wildcards: extension gives *.spec,
    // prefix spec*.*, suffix *spec.*, in any letter case. An empty spec, an empty type or any
    // other word gives kNoThumbnailPattern.
    const struct {
        const char *thumbnailSpec;
        const char *type;
        const char *pattern;
    } cases[] = {
        {"thm", "extension", "*.thm"},
        {"tn_", "prefix", "tn_*.*"},
        {"_tn", "suffix", "*_tn.*"},
        {"_tn", "Suffix", "*_tn.*"},
        {"_tn", "SUFFIX", "*_tn.*"},
        {"tn_", "PreFix", "tn_*.*"},
        {"", "suffix", kNoThumbnailPattern},
        {"", "", kNoThumbnailPattern},
        {"_tn", "middle", kNoThumbnailPattern},
        {"_tn", "", kNoThumbnailPattern},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ThumbnailPattern(QString::fromLatin1(c.thumbnailSpec), QString::fromLatin1(c.type)),
                  QString::fromLatin1(c.pattern)) << c.thumbnailSpec << " / " << c.type;
}

TEST(CacheThumbsValue, BooleanWordsAndNumbers)
{
    // True in any letter case counts as true, and so does a number other than zero; surrounding
    // blanks are ignored. False, zero, an empty text, other words, a number followed by letters,
    // and nan all count as false.
    const struct {
        const char *text;
        bool value;
    } cases[] = {
        {"True", true}, {"true", true}, {"TRUE", true}, {" True ", true}, {"-1", true}, {"1", true}, {"0.5", true},
        {"False", false}, {"false", false}, {"0", false}, {"", false}, {"yes", false}, {"1x", false}, {"nan", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CacheThumbsValue(QString::fromLatin1(c.text)), c.value) << c.text;
}
