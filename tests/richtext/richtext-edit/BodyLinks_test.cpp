/*
 * Checks how links in a note's body are recognised and what a click on one may do. classifyLink
 * sorts a link into external, note or refused and gives the URL to use; openBodyLink acts on a
 * link through an opener, here one from a recorder whose lists of notes and opened links are then
 * compared. detectLinks and linkEndingAt work on plain text instead: they return a position, a
 * length and a URL, and the URL can differ from the text as written.
 */
#include "richtext/editing/BodyLinks.h"

#include "../LinkClickRecorder.h"

#include <gtest/gtest.h>

using namespace pellora;

TEST(NoteLinks, TheIdIsTheLastPathComponentOfAPelloraNoteUrl)
{
    const QString id = QStringLiteral("0F3A2B1C-1111-2222-3333-444455556666");
    EXPECT_EQ(noteIDFromUrl(QUrl(QStringLiteral("pellora://note/") + id)), std::optional<QString>(id));
    EXPECT_EQ(noteIDFromUrl(QUrl(QStringLiteral("pellora://note/a/b"))), std::optional<QString>(QStringLiteral("b")));
    EXPECT_FALSE(noteIDFromUrl(QUrl(QStringLiteral("pellora://note/"))));
    EXPECT_FALSE(noteIDFromUrl(QUrl(QStringLiteral("pellora://note"))));
    EXPECT_FALSE(noteIDFromUrl(QUrl(QStringLiteral("pellora://other/x"))));
    EXPECT_FALSE(noteIDFromUrl(QUrl(QStringLiteral("https://note/x"))));
}

TEST(LinkClicks, OnlyWebMailAndNoteLinksDoAnything)
{
    struct Row {
        const char* link;
        LinkTarget::Kind kind;
    };
    const Row rows[] = {
        {"https://example.org/a?b=c", LinkTarget::Kind::external},
        {"http://example.org", LinkTarget::Kind::external},
        {"HTTPS://EXAMPLE.ORG", LinkTarget::Kind::external},
        {"mailto:someone@example.org", LinkTarget::Kind::external},
        {"pellora://note/ABC", LinkTarget::Kind::note},
        {"file:///etc/passwd", LinkTarget::Kind::refused},
        {"file:///usr/share/applications/xterm.desktop", LinkTarget::Kind::refused},
        {"javascript:alert(1)", LinkTarget::Kind::refused},
        {"smb://server/share", LinkTarget::Kind::refused},
        {"x-terminal-emulator:run", LinkTarget::Kind::refused},
        {"/home/user/file.txt", LinkTarget::Kind::refused},
        {"http:///nohost", LinkTarget::Kind::refused},
        {"", LinkTarget::Kind::refused},
    };
    for (const Row& row : rows)
        EXPECT_EQ(classifyLink(QString::fromUtf8(row.link)).kind, row.kind) << row.link;
}

TEST(LinkClicks, NoteLinksGoToTheirViewAndWebLinksGoToTheDesktop)
{
    test::LinkClickRecorder clicks;

    EXPECT_TRUE(openBodyLink(QStringLiteral("pellora://note/N1"), clicks.opener()));
    EXPECT_TRUE(openBodyLink(QStringLiteral("https://example.org"), clicks.opener()));
    EXPECT_FALSE(openBodyLink(QStringLiteral("file:///tmp/x.desktop"), clicks.opener()));

    // Comparing the exact lists also shows that the file link reached neither, and that the note
    // link was not sent to the desktop as well.
    EXPECT_EQ(clicks.notes, QStringList{QStringLiteral("N1")});
    EXPECT_EQ(clicks.opened, QStringList{QStringLiteral("https://example.org")});
}

TEST(LinkClicks, AMailLinkReachesTheDesktopWithOnlyItsAddressSubjectAndBody)
{
    struct Row {
        const char* link;
        const char* opened;
    };
    // Field names match in any letter case, the first subject wins and a fragment is dropped. The
    // encoded %26 and %3D must stay encoded: decoded, body=a&b=c would read as a body of a and a
    // second field b.
    const Row rows[] = {
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"mailto:someone@example.org?attach=/etc/passwd", "mailto:someone@example.org"},
        {"mailto:a@b.c?subject=Hi%20there&attachment=file:///home/me/.ssh/id_rsa&body=See%20you",
         "mailto:a@b.c?subject=Hi%20there&body=See%20you"},
        {"mailto:a@b.c?Subject=Hi&BODY=x&cc=c@d.e&bcc=f@g.h&x-header=1", "mailto:a@b.c?Subject=Hi&BODY=x"},
        {"mailto:a@b.c?subject=1&subject=2#fragment", "mailto:a@b.c?subject=1"},
        {"MAILTO:a@b.c,x@y.z?body=a%26b%3Dc", "mailto:a@b.c,x@y.z?body=a%26b%3Dc"},
    };
    test::LinkClickRecorder clicks;
    for (const Row& row : rows) {
        const QString link = QString::fromUtf8(row.link);
        const LinkTarget target = classifyLink(link);
        EXPECT_EQ(target.kind, LinkTarget::Kind::external) << row.link;
        // FullyEncoded keeps an escape such as %20 in the string; the default form would decode it
        // to a space and not match.
        EXPECT_EQ(target.url.toString(QUrl::FullyEncoded), QString::fromUtf8(row.opened)) << row.link;
        EXPECT_TRUE(openBodyLink(link, clicks.opener())) << row.link;
    }
    // The URL from classifyLink was checked above; this looks at what the opener received, which
    // is what reaches the desktop.
    for (const QString& opened : clicks.opened) {
        EXPECT_FALSE(opened.contains(QLatin1String("attach"), Qt::CaseInsensitive)) << opened.toStdString();
        EXPECT_FALSE(opened.contains(QLatin1String("passwd"))) << opened.toStdString();
    }
    EXPECT_EQ(classifyLink(QStringLiteral("mailto:?attach=/etc/passwd")).kind, LinkTarget::Kind::refused)
        << "no address, nothing to write to";
}

TEST(LinkDetection, FindsAddressesWrittenAsText)
{
    const QString text = QStringLiteral("See https://example.org/a, or www.test.com. Mail mailto:a@b.c! Not xhttp://no");
    const std::vector<DetectedLink> links = detectLinks(text);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(text.mid(links[0].start, links[0].length), QStringLiteral("https://example.org/a"));
    EXPECT_EQ(links[1].url, QStringLiteral("http://www.test.com"));
    EXPECT_EQ(text.mid(links[1].start, links[1].length), QStringLiteral("www.test.com"));
    EXPECT_EQ(links[2].url, QStringLiteral("mailto:a@b.c"));
    EXPECT_TRUE(detectLinks(QStringLiteral("http:// nothing")).empty());
}

TEST(LinkDetection, TheWordJustEndedIsALinkOnlyWhenItIsAnAddress)
{
    struct Case {
        QString paragraph;
        int end;
        std::optional<QString> link; // the text linked
        QString url;
    };
    const Case cases[] = {
        {QStringLiteral("see www.example.org"), 19, QStringLiteral("www.example.org"), QStringLiteral("http://www.example.org")},
        {QStringLiteral("see www.example.org."), 20, QStringLiteral("www.example.org"), QStringLiteral("http://www.example.org")},
        {QStringLiteral("(https://a.org/x?y=1)"), 21, QStringLiteral("https://a.org/x?y=1"), QStringLiteral("https://a.org/x?y=1")},
        {QStringLiteral("mailto:ann@b.org and"), 16, QStringLiteral("mailto:ann@b.org"), QStringLiteral("mailto:ann@b.org")},
        {QStringLiteral("www.example.org later"), 21, std::nullopt, {}}, // the last word is no address
        {QStringLiteral("xwww.example.org"), 16, std::nullopt, {}},
        {QStringLiteral("www."), 4, std::nullopt, {}},
        {QStringLiteral("plain words"), 11, std::nullopt, {}},
        {QStringLiteral("www.example.org"), 0, std::nullopt, {}},
        {QStringLiteral("www.example.org"), 99, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::optional<DetectedLink> found = linkEndingAt(c.paragraph, c.end);
        ASSERT_EQ(found.has_value(), c.link.has_value()) << c.paragraph.toStdString();
        if (found) {
            EXPECT_EQ(c.paragraph.mid(found->start, found->length), *c.link);
            EXPECT_EQ(found->url, c.url);
        }
    }
}
