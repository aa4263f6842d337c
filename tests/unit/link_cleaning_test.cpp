/*
 * Runs links through LinkCleaner and compares the whole resulting text, so a change to any other
 * part of a link shows up as well. The table uses the built-in names alone: first tracking
 * arguments in a query, then wrappers that give way to the link they carry, then links that only
 * resemble wrappers or carry an unusable target. The last test adds a user's own names. Unwrapping
 * and removing arguments build on each other, as the target of a wrapper is cleaned in turn.
 */
#include "intents/link_cleaning.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// One link before and after cleaning. Where both texts are equal, the row checks that the cleaner
// leaves the link alone.
struct CleanCase {
    const char* what;
    const char* received;
    // Compared character by character, so escapes and empty pieces count: "x=%7E&&utm_term=y"
    // splits into three pieces, the last one goes, and "x=%7E&" remains with its trailing "&".
    const char* cleaned;
};

// Links as mail, chat and search programs hand them over.
const CleanCase kCases[] = {
    {"campaign arguments go, the rest and the fragment stay",
     "https://example.com/page?utm_source=newsletter&utm_medium=email&id=42#top",
     "https://example.com/page?id=42#top"},
    {"a query of tracking alone goes with its question mark",
     "https://example.com/?fbclid=IwAR3xYz_abc", "https://example.com/"},
    {"tracking between other arguments", "https://shop.example/item?color=red&gclid=Cj0KCQ&size=m",
     "https://shop.example/item?color=red&size=m"},
    {"mailing-list arguments", "https://news.example/a?mc_cid=9f1&mc_eid=0c2",
     "https://news.example/a"},
    {"a share argument whose value ends in padding",
     "https://www.instagram.com/p/XYZ/?igshid=MzRlODBiNWFlZA==",
     "https://www.instagram.com/p/XYZ/"},
    {"names in capitals", "https://example.com/?UTM_Source=x&a=1", "https://example.com/?a=1"},
    {"an escaped name", "https://example.com/?utm%5Fsource=x&a=1", "https://example.com/?a=1"},
    {"escapes and empty pieces of what stays are kept as written",
     "https://example.com/a%20b?x=%7E&&utm_term=y", "https://example.com/a%20b?x=%7E&"},
    {"a value that looks like a tracking name is not one",
     "https://example.com/search?q=utm_source&fbclid", "https://example.com/search?q=utm_source"},
    {"a question mark inside the fragment is not a query",
     "https://example.com/#/route?utm_source=x", "https://example.com/#/route?utm_source=x"},
    {"nothing to clean", "https://example.org/docs?page=2", "https://example.org/docs?page=2"},
    {"a file link is not cleaned", "file:///home/me/a.html?utm_source=x",
     "file:///home/me/a.html?utm_source=x"},

    {"search result wrapper with an empty q and the target in url",
     "https://www.google.com/url?sa=t&rct=j&q=&esrc=s&source=web&cd=1&url=https%3A%2F%2Fexample."
     "org%2Fdocs%3Fpage%3D2%26utm_source%3Dgoogle&usg=AOvVaw0",
     "https://example.org/docs?page=2"},
    {"search wrapper under a two-label top-level domain, target not encoded",
     "https://www.google.co.uk/url?q=https://example.org/a&sa=D&ust=1700000000",
     "https://example.org/a"},
    {"mail safe-links wrapper",
     "https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fexample.org%2Freport.pdf&"
     "data=05%7C01%7C&sdata=abc%3D&reserved=0",
     "https://example.org/report.pdf"},
    {"social site wrapper whose target carries tracking",
     "https://l.facebook.com/l.php?u=https%3A%2F%2Fexample.org%2Fstory%3Ffbclid%3DIwAR1&h=AT0x",
     "https://example.org/story"},
    {"video site wrapper",
     "https://www.youtube.com/redirect?event=video_description&redir_token=QUFFLUhq&q=https%3A%2F%"
     "2Fexample.org%2Fshop&v=dQw4w9WgXcQ",
     "https://example.org/shop"},
    {"search engine wrapper below a path",
     "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.org%2F&rut=abc", "https://example.org/"},
    {"chat wrapper with a target not encoded",
     "https://steamcommunity.com/linkfilter/?url=https://example.org/mod",
     "https://example.org/mod"},
    {"nested: a safe-links wrapper around a search wrapper",
     "https://nam12.safelinks.protection.outlook.com/?url=https%3A%2F%2Fwww.google.com%2Furl%3Fq%"
     "3Dhttps%253A%252F%252Fexample.org%252Fnested%253Futm_campaign%253Dx%26sa%3DD&data=x",
     "https://example.org/nested"},
    {"a double-encoded target",
     "https://www.google.com/url?q=https%253A%252F%252Fexample.org%252Fdouble",
     "https://example.org/double"},

    {"a script target leaves the wrapper as it is",
     "https://www.google.com/url?q=javascript:alert(1)",
     "https://www.google.com/url?q=javascript:alert(1)"},
    {"a local file target leaves the wrapper as it is",
     "https://l.facebook.com/l.php?u=file%3A%2F%2F%2Fetc%2Fpasswd",
     "https://l.facebook.com/l.php?u=file%3A%2F%2F%2Fetc%2Fpasswd"},
    {"a target that is no link leaves the wrapper as it is, tracking still goes",
     "https://www.google.com/url?q=not%20a%20link&utm_source=x",
     "https://www.google.com/url?q=not%20a%20link"},
    {"a target with a broken host leaves the wrapper as it is",
     "https://www.google.com/url?q=https%3A%2F%2F999.999.999.999%2F",
     "https://www.google.com/url?q=https%3A%2F%2F999.999.999.999%2F"},
    {"a host that only resembles a wrapper's", "https://notgoogle.com/url?q=https://example.org/",
     "https://notgoogle.com/url?q=https://example.org/"},
    {"a wrapper's host under someone else's domain",
     "https://l.facebook.com.evil.example/l.php?u=https://example.org/",
     "https://l.facebook.com.evil.example/l.php?u=https://example.org/"},
    {"a wrapper host on another path", "https://www.google.com/search?q=https://example.org/",
     "https://www.google.com/search?q=https://example.org/"},
};

TEST(LinkCleaningTest, RealWorldWrappersAndTrackingArguments) {
    const LinkCleaner cleaner;
    for (const CleanCase& c : kCases) {
        // The description of the row is printed on failure, as the links alone do not tell which
        // rule was meant.
        EXPECT_EQ(cleaner.clean(QString::fromUtf8(c.received)), QString::fromUtf8(c.cleaned))
            << c.what;
    }
}

TEST(LinkCleaningTest, TheUsersNamesExtendTheBuiltInTable) {
    // Holds one argument for each way to match: an exact name, a prefix in other capitals, one
    // that must stay and one from the built-in table.
    const QString link =
        QStringLiteral("https://example.com/?ref=hn&Campaign_id=3&x=1&utm_source=a");
    // Without names from the user only utm_source goes; ref and Campaign_id are ordinary
    // arguments.
    EXPECT_EQ(LinkCleaner().clean(link),
              QStringLiteral("https://example.com/?ref=hn&Campaign_id=3&x=1"));
    // Spaces around a name are trimmed, and a "*" at the end matches any continuation, regardless
    // of capitals, so "campaign_*" covers Campaign_id. The empty entry and the lone "*" are
    // ignored.
    const LinkCleaner extended({QStringLiteral(" ref "), QStringLiteral("campaign_*"),
                                QStringLiteral(""), QStringLiteral("*")});
    // utm_source goes here too, since the user's names are added to the built-in ones and do not
    // replace them.
    EXPECT_EQ(extended.clean(link), QStringLiteral("https://example.com/?x=1"));
    // A lone "*" is no name: it would empty every query.
    EXPECT_FALSE(extended.isTrackingArgument(u"x"));
    // A built-in name that the link above does not contain, asked for directly to show that the
    // table is still in force.
    EXPECT_TRUE(extended.isTrackingArgument(u"fbclid"));
}

}  // namespace
}  // namespace fw
