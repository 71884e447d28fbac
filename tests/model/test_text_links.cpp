// Web addresses in log messages become links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/text_links.h"

namespace {

std::vector<std::string> Pieces(std::string_view message)
{
    std::vector<std::string> pieces;
    for (const TextSegment& s : SplitTextLinks(message))
        pieces.push_back((s.link ? "link:" : "text:") + std::string(s.text));
    return pieces;
}

TEST(TextLinks, SplitsAddressesFromText)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Pieces("Update at https://a.example/x and http://b.example"),
              (V{"text:Update at ", "link:https://a.example/x", "text: and ", "link:http://b.example"}));
    EXPECT_EQ(Pieces("see http://x.example/p\tthen"), (V{"text:see ", "link:http://x.example/p", "text:\tthen"}));
    EXPECT_EQ(Pieces("https://only.example"), (V{"link:https://only.example"}));
    EXPECT_EQ(Pieces("a\nhttps://x\rhttp://y"), (V{"text:a\n", "link:https://x", "text:\r", "link:http://y"}));
    EXPECT_EQ(Pieces("no address, ftp://x or https:/ broken"), (V{"text:no address, ftp://x or https:/ broken"}));
    EXPECT_TRUE(Pieces("").empty());
}

} // namespace
