// Files that earlier versions wrote, read and written again: every byte must
// come back, or a user's routes, ports or settings would change on the first
// save after an update. The fixtures under tests/fixtures/saved were written
// by the program before its records' field lists took over their JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/settings.h"
#include "midi/port_config.h"
#include "model/preset_library.h"
#include "model/routes_file.h"

namespace {

std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(TARNWICK_FIXTURES) + "/saved/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RewriteRoutes(const std::string& text)
{
    RoutesFileContent content;
    std::string error;
    EXPECT_TRUE(ReadRoutesFileText(text, false, false, content, error)) << error;
    RoutesDocument document;
    document.routes = std::move(content.routes);
    document.internalClockBpm = content.internalClockBpm.value_or(0);
    document.globalScaleMask = content.globalScaleMask.value_or(0);
    document.metadata = ReadPresetMetadataFromText(text);
    return RoutesFileText(document);
}

std::string RewritePorts(const std::string& text)
{
    return PortsConfigToText(PortsFromConfigJson(nlohmann::json::parse(text)));
}

std::string RewriteSettings(const std::string& text)
{
    nlohmann::json root = {{"settings", nlohmann::json(ReadAppSettingsFile(text))}};
    return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

TEST(SavedFiles, ReadAndWrittenAgainGiveTheSameBytes)
{
    struct Case {
        const char* file;
        std::function<std::string(const std::string&)> rewrite;
    };
    const Case cases[] = {
        {"full.routes.json", RewriteRoutes},
        {"config.json", RewritePorts},
        {"settings.json", RewriteSettings},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = ReadFixture(c.file);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(c.rewrite(text), text);
    }
}
