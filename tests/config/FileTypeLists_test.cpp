#include "config/FileTypeLists.h"
#include "platform/Controls.h"

#include <gtest/gtest.h>

using namespace vantor;

namespace {

struct Lists {
    explicit Lists(const QStringList &hostEntries)
    {
        for (const QString &e : hostEntries)
            host.addItem(e);
        InitLstLOOKFOR(host, lookFor, fileTypes);
    }
    void choose(const QString &kind, bool on)
    {
        lookFor.setSelected(lookFor.indexOf(kind), on);
        SyncLstFILETYPES(host, lookFor, fileTypes);
    }
    ListBox host, lookFor, fileTypes;
};

}  // namespace

TEST(FileTypeLists, KindsIgnoreCaseAndShowTheirFirstSpelling)
{
    const struct {
        QStringList host;
        QStringList kinds;
    } cases[] = {
        {{"Pictures,jpg", "pictures,gif", "Music,mp3"}, {"Pictures", "Music"}},
        {{"Music,mp3", "PICTURES,jpg", "Pictures,gif"}, {"Music", "PICTURES"}},
        // Entries without a comma or without a type offer nothing.
        {{"Loose", "Docs,", "Docs,pdf", "Odd,x,y"}, {"Docs", "Odd"}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        Lists lists(c.host);
        EXPECT_EQ(lists.lookFor.items(), c.kinds) << c.host.join(u'|').toStdString();
        EXPECT_EQ(lists.fileTypes.count(), 0);
    }
}

TEST(FileTypeLists, ChoosingAKindListsItsTypesAndUnchoosingRemovesThem)
{
    Lists lists({"Pictures,jpg", "pictures,gif", "Music,mp3", "Video,mpg", "Music,MP3", "Video,gif"});
    lists.choose(QStringLiteral("Pictures"), true);
    EXPECT_EQ(lists.fileTypes.items(), (QStringList{"jpg", "gif"}));
    EXPECT_TRUE(lists.fileTypes.selectedItems().isEmpty());

    lists.fileTypes.setSelected(0, true);   // jpg
    lists.choose(QStringLiteral("Music"), true);
    EXPECT_EQ(lists.fileTypes.items(), (QStringList{"jpg", "gif", "mp3", "MP3"})) << "types compare exactly";
    EXPECT_EQ(lists.fileTypes.selectedItems(), QStringList{"jpg"}) << "entries that stay keep their selection";

    // gif belongs to Pictures and Video: unchoosing Pictures removes it, Video brings it back.
    lists.choose(QStringLiteral("Video"), true);
    lists.fileTypes.setSelected(lists.fileTypes.indexOf(QStringLiteral("gif")), true);
    lists.choose(QStringLiteral("Pictures"), false);
    EXPECT_EQ(lists.fileTypes.items(), (QStringList{"mp3", "MP3", "mpg", "gif"}));
    EXPECT_TRUE(lists.fileTypes.selectedItems().isEmpty());

    lists.choose(QStringLiteral("Music"), false);
    lists.choose(QStringLiteral("Video"), false);
    EXPECT_EQ(lists.fileTypes.count(), 0) << "no kind chosen, no file qualifies";
}

// The types of a kind chosen later come after those already listed, whatever the order of the
// kinds in "Look for": the order the settings file keeps them in after a restart.
TEST(FileTypeLists, TypesOfANewlyChosenKindComeLast)
{
    Lists lists({"Photos,.jpg", "Photos,.gif", "Music,.mp3", "Music,.wma"});
    lists.choose(QStringLiteral("Music"), true);
    lists.choose(QStringLiteral("Photos"), true);
    EXPECT_EQ(lists.fileTypes.items(), (QStringList{".mp3", ".wma", ".jpg", ".gif"}));
    lists.choose(QStringLiteral("Music"), false);
    lists.choose(QStringLiteral("Music"), true);
    EXPECT_EQ(lists.fileTypes.items(), (QStringList{".jpg", ".gif", ".mp3", ".wma"}));
}

TEST(FileTypeLists, WildcardCharactersInAKindAreText)
{
    Lists lists({"P?cs,jpg", "Pics,gif", "[Pp]ics,png", "*,tif"});
    EXPECT_EQ(lists.lookFor.items(), (QStringList{"P?cs", "Pics", "[Pp]ics", "*"}));
    lists.choose(QStringLiteral("P?cs"), true);
    lists.choose(QStringLiteral("[Pp]ics"), true);
    lists.choose(QStringLiteral("*"), true);
    EXPECT_EQ(lists.fileTypes.items(), (QStringList{"jpg", "png", "tif"}));
}

// The type stored for a file: an exact match of the extension first, then one without regard
// to case, then "" (an empty text, never a null one).
TEST(FileTypeLists, FileTypeOfMatchesExactlyThenWithoutCase)
{
    const QStringList host = {"Photos,.jpg", "Pictures,.jpg", "Scans,.JPG", "Music,.mp3", "Raw,.Cr2", "broken.gif"};
    const struct { const char *name, *type; } cases[] = {
        {"a.jpg", "Photos"},          // the lowest exact match
        {"IMG_0001.JPG", "Scans"},    // an exact match wins over a lower one without case
        {"SONG.MP3", "Music"},        // camera and player names in upper case
        {"img.Jpg", "Photos"},        // no exact match: the lowest one without case
        {"x.CR2", "Raw"},
        {"noext", "Photos"},          // no extension: the first entry
        {"a.gif", ""},                // an entry without a comma names no type
        {"a.txt", ""},
        {"a.mp3.bak", ""},
    };
    for (const auto &c : cases) {
        const QString type = FileTypeOf(QString::fromUtf8(c.name), host);
        EXPECT_EQ(type, QString::fromUtf8(c.type)) << c.name;
        EXPECT_FALSE(type.isNull()) << c.name;
    }
    EXPECT_FALSE(FileTypeOf(QStringLiteral("a.jpg"), {}).isNull());
}
