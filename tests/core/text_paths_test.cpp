// Paths, letter case and the completion rules of links.

#include <gtest/gtest.h>

#include "Sandbox.h"
#include "app/Settings.h"
#include "downloadlist/LinkCompletion.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

using tvx::LinkRecord;

TEST(Paths, AbsolutePredicateCoversDriveAndRootForms) {
    EXPECT_TRUE(tvx::IsAbsolutePath("c:\\dl\\setup.exe"));
    EXPECT_TRUE(tvx::IsAbsolutePath("d:"));
    EXPECT_TRUE(tvx::IsAbsolutePath("\\home\\me\\a.zip"));
    EXPECT_TRUE(tvx::IsAbsolutePath("/home/me/a.zip"));
    EXPECT_FALSE(tvx::IsAbsolutePath("software\\tool.zip"));
    EXPECT_FALSE(tvx::IsAbsolutePath("a"));
    EXPECT_FALSE(tvx::IsAbsolutePath(""));
}

TEST(Paths, NativePathMapsSeparatorsAndDrivePrefix) {
    EXPECT_EQ(tvx::ToNativePath("c:\\dl\\setup.exe"), "/dl/setup.exe");
    EXPECT_EQ(tvx::ToNativePath("C:/dl/Setup.EXE"), "/dl/Setup.EXE");
    EXPECT_EQ(tvx::ToNativePath("c:"), "/");
    EXPECT_EQ(tvx::ToNativePath("c:dl\\a"), "/dl/a");
    EXPECT_EQ(tvx::ToNativePath("downloads\\Software\\tool.zip"), "downloads/Software/tool.zip");
    EXPECT_EQ(tvx::ToNativePath("\\tool.zip"), "/tool.zip");
    EXPECT_EQ(tvx::ToNativePath("/home/me/x\\sub\\f.zip"), "/home/me/x/sub/f.zip");
}

TEST(Paths, LastSeparatorNeverAtFirstCharacter) {
    EXPECT_EQ(tvx::LastSeparator("d:\\soft\\tools.zip"), 7u);
    EXPECT_EQ(tvx::LastSeparator("/a/b"), 2u);
    EXPECT_EQ(tvx::LastSeparator("\\tools.zip"), std::string_view::npos);
    EXPECT_EQ(tvx::LastSeparator("tools.zip"), std::string_view::npos);
}

TEST(Paths, AbsoluteAddressIgnoresCaseAndAcceptsHttps) {
    EXPECT_TRUE(tvx::HasAbsoluteAddress("http://host/a.zip"));
    EXPECT_TRUE(tvx::HasAbsoluteAddress("HTTPS://host/a.zip"));
    EXPECT_TRUE(tvx::HasAbsoluteAddress("xhttp://"));  // "anywhere in the text"
    EXPECT_FALSE(tvx::HasAbsoluteAddress("software/a.zip"));
    EXPECT_FALSE(tvx::HasAbsoluteAddress("ftp://host/a.zip"));
}

TEST(Paths, OnlySchemeAndHostAreLowered) {
    EXPECT_EQ(tvx::LowerSchemeAndHost("HTTP://Server.Example:8080/Dir/File.ZIP?Q=A"),
              "http://server.example:8080/Dir/File.ZIP?Q=A");
    EXPECT_EQ(tvx::LowerSchemeAndHost("https://User:PassWord@Host.COM/X"),
              "https://User:PassWord@host.com/X");
    EXPECT_EQ(tvx::LowerSchemeAndHost("HTTP://HOST"), "http://host");
    EXPECT_EQ(tvx::LowerSchemeAndHost("Software/Tool.zip"), "Software/Tool.zip");
    EXPECT_EQ(tvx::LowerSchemeAndHost("C:\\Dl\\A.zip"), "C:\\Dl\\A.zip");
}

TEST(Text, CompareNoCaseFoldsLettersOnly) {
    EXPECT_EQ(tvx::CompareNoCase("abc", "ABC"), 0);
    EXPECT_LT(tvx::CompareNoCase("_x", "a"), 0);  // '_' sorts before letters once folded
    EXPECT_LT(tvx::CompareNoCase("9", "a"), 0);
    EXPECT_LT(tvx::CompareNoCase("ab", "abc"), 0);
    EXPECT_GT(tvx::CompareNoCase("\xe4", "z"), 0);  // bytes above 127 by value
}

TEST(Text, CopyFieldCutsAndClearsTheRest) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    tvx::CopyField(field, "abcdefghij");
    EXPECT_EQ(tvx::FieldText(field), "abcdefg");
    tvx::CopyField(field, "ab");
    EXPECT_EQ(tvx::FieldText(field), "ab");
    for (std::size_t i = 2; i < sizeof field; ++i)
        EXPECT_EQ(field[i], '\0');
}

LinkRecord Record(char kind, const char* address, const char* path, const char* text = "") {
    LinkRecord r{};
    r.kind = kind;
    r.SetAddress(address);
    r.SetPath(path);
    r.SetText(text);
    return r;
}

class Completion : public tvxtest::Sandbox {};

TEST_F(Completion, AddressIsAbsoluteOrAppendedToWebReference) {
    const LinkRecord header = Record('R', "http://host/pub/", "downloads");
    EXPECT_EQ(tvx::CompleteAddress(header, Record('F', "software/a.zip", "")),
              "http://host/pub/software/a.zip");
    EXPECT_EQ(tvx::CompleteAddress(header, Record('F', "http://other/b.zip", "")),
              "http://other/b.zip");
    EXPECT_EQ(tvx::CompleteAddress(header, Record('F', "HTTPS://Other/B.zip", "")),
              "HTTPS://Other/B.zip");
    // No separator is added between web reference and address.
    const LinkRecord bare = Record('R', "http://host/pub", "");
    EXPECT_EQ(tvx::CompleteAddress(bare, Record('F', "a.zip", "")), "http://host/puba.zip");
}

TEST_F(Completion, LoadTimePathUsesDiskDirectory) {
    const LinkRecord header = Record('R', "http://host/", "downloads");
    EXPECT_EQ(tvx::LoadTimeLocalPath(header, Record('F', "", "software\\a.zip")),
              "downloads\\software\\a.zip");
    EXPECT_EQ(tvx::LoadTimeLocalPath(header, Record('F', "", "c:\\dl\\a.zip")), "c:\\dl\\a.zip");
    EXPECT_EQ(tvx::LoadTimeLocalPath(header, Record('F', "", "\\srv\\a.zip")), "\\srv\\a.zip");
    const LinkRecord empty_dir = Record('R', "", "");
    EXPECT_EQ(tvx::LoadTimeLocalPath(empty_dir, Record('F', "", "a.zip")), "\\a.zip");
}

TEST_F(Completion, StartDirectoryPathUsesStartDirectory) {
    EXPECT_EQ(tvx::StartDirectoryLocalPath(Record('F', "", "software\\a.zip")),
              Dir() + "\\software\\a.zip");
    EXPECT_EQ(tvx::ToNativePath(tvx::StartDirectoryLocalPath(Record('F', "", "software\\a.zip"))),
              Dir() + "/software/a.zip");
    EXPECT_EQ(tvx::StartDirectoryLocalPath(Record('F', "", "c:\\dl\\a.zip")), "c:\\dl\\a.zip");
}

}  // namespace

namespace {

TEST(Text, StoredBytesShowAsUtf8OrWindows1252) {
    struct Case {
        std::string bytes, shown;
        bool valid;
    } cases[] = {
        {"plain", "plain", true},
        {"\xc3\x9c"
         "bersicht",
         "\xc3\x9c"
         "bersicht",
         true},  // UTF-8 as it is
        {"\xdc"
         "bersicht",
         "\xc3\x9c"
         "bersicht",
         false},                                                      // 8-bit: Windows-1252
        {"\x80 \x9f \xff", "\xe2\x82\xac \xc5\xb8 \xc3\xbf", false},  // its upper half
        {"\x81", "\xef\xbf\xbd", false},                              // unassigned
        {"\xc0\x80", "\xc3\x80\xe2\x82\xac", false},                  // overlong
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac", false},      // surrogate
        {"\xe2\x82", "\xc3\xa2\xe2\x80\x9a", false},                  // cut short
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", true},               // 4 bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tvx::IsValidUtf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(tvx::DisplayText(c.bytes), c.shown) << c.bytes;
        EXPECT_TRUE(tvx::IsValidUtf8(tvx::DisplayText(c.bytes)));
    }
    EXPECT_EQ(tvx::WithoutControls(std::string("a\r\nb\tc\x7f\x01\0\xc3\x9c", 11)),
              "a  b c   \xc3\x9c");
}

}  // namespace
