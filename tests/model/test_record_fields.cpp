#include <gtest/gtest.h>

#include "model/record_fields.h"
#include "model/routes_document.h"
#include "support/field_list_checks.h"

void Vary(CurvePoint& v, bool) { v.out += 1; }

namespace {

template <typename T> uint64_t HashOf(const T& record)
{
    if constexpr (std::is_same_v<T, Route>) {
        return HashRoute(record);
    } else {
        FnvHash h;
        FeedRecord(h, record);
        return h.value;
    }
}

// Each listed field of the record, changed on its own: the file form holds it
// under its own key and gives it back, and the change hash sees it unless the
// list says otherwise (a missed field would keep an edit from reaching the
// engine and from marking the document unsaved).
template <typename T> void CheckEachField(std::set<std::string> extraKeys = {})
{
    const T base{};
    const json baseJson = base;
    std::set<std::string> keys = ListedKeys(base);
    keys.insert(extraKeys.begin(), extraKeys.end());
    EXPECT_EQ(KeysOf(baseJson), keys);

    ForEachFieldChange(base, [&](const char* name, auto codecTag, const T& changed) {
        using Codec = typename decltype(codecTag)::type;
        SCOPED_TRACE(name);
        ASSERT_NE(changed, base);
        const json written = changed;
        EXPECT_EQ(DifferingKeys(baseJson, written), std::set<std::string>{name});
        T back;
        from_json(json::parse(written.dump()), back);
        EXPECT_EQ(back, changed);
        EXPECT_EQ(HashOf(changed) != HashOf(base), codec::IsHashed<Codec>());
    });
}

} // namespace

TEST(RecordFields, EachFieldReachesTheFileAndTheHash)
{
    {
        SCOPED_TRACE("KeyMask");
        CheckEachField<KeyMask>();
    }
    {
        SCOPED_TRACE("RouteTrigger");
        CheckEachField<RouteTrigger>();
    }
    {
        SCOPED_TRACE("ArpeggiatorSettings");
        CheckEachField<ArpeggiatorSettings>();
    }
    {
        SCOPED_TRACE("Processor");
        CheckEachField<Processor>({"kind"});
    }
    {
        SCOPED_TRACE("Modifier");
        CheckEachField<Modifier>();
    }
    {
        SCOPED_TRACE("Route");
        CheckEachField<Route>();
    }
}

// A change deep inside a route (a modifier of a port's chain, a processor's
// step) reaches the route's hash.
TEST(RecordFields, NestedChangesReachTheRouteHash)
{
    Route route;
    route.modifiers.resize(1);
    route.inputModifiers[3].resize(1);
    route.outputModifiers[4].resize(1);
    route.processors.resize(1);
    route.triggers.resize(1);
    const uint64_t base = HashRoute(route);
    auto check = [&](const char* what, auto change) {
        SCOPED_TRACE(what);
        Route changed = route;
        change(changed);
        EXPECT_NE(HashRoute(changed), base);
    };
    check("modifier", [](Route& r) { r.modifiers[0].curveFlip = true; });
    check("input modifier", [](Route& r) { r.inputModifiers[3][0].keyMask.max = 90; });
    check("output modifier", [](Route& r) { r.outputModifiers[4][0].transpose = 2; });
    check("processor step", [](Route& r) { r.processors[0].settings.stepTies[2] = 1; });
    check("trigger", [](Route& r) { r.triggers[0].program = 5; });
}
