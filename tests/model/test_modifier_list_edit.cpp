/*
 * Tests the list-editing helpers for modifier vectors: choosing a new modifier's number, appending
 * and inserting default modifiers of a chosen type, moving an entry up or down, and changing a
 * modifier's type. Numbered builds lists from number values only, and Numbers reads them back, so
 * each test can state order and numbering as plain integer lists. Inserts and moves are also
 * checked to keep each modifier's uniqueId with its entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/modifier_list_edit.h"

namespace {

std::vector<Modifier> Numbered(std::initializer_list<uint32_t> numbers)
{
    std::vector<Modifier> list;
    for (uint32_t n : numbers) {
        Modifier m;
        m.number = n;
        list.push_back(m);
    }
    return list;
}

std::vector<uint32_t> Numbers(const std::vector<Modifier>& list)
{
    std::vector<uint32_t> numbers;
    for (const Modifier& m : list)
        numbers.push_back(m.number);
    return numbers;
}

} // namespace

TEST(ModifierListEdit, NewModifierGetsTheSmallestFreeNumber)
{
    struct Case {
        std::vector<uint32_t> numbers;
        uint32_t expected;
    };
    // The result is the smallest number from 1 up that is not used, whatever the order and despite
    // duplicates. 0 is never chosen, and large numbers do not block small ones: {0, 1} gives 2 and
    // {4000000000, 1} gives 2.
    const Case cases[] = {
        {{}, 1}, {{1, 2, 3}, 4}, {{1, 3}, 2}, {{3, 1}, 2}, {{2, 3}, 1}, {{5, 7}, 1}, {{1, 1, 2}, 3}, {{0, 1}, 2},
        {{4000000000u, 1}, 2},
    };
    for (const Case& c : cases) {
        std::vector<Modifier> list;
        for (uint32_t n : c.numbers)
            list.push_back(Numbered({n})[0]);
        EXPECT_EQ(SmallestFreeModifierNumber(list), c.expected) << ::testing::PrintToString(c.numbers);
    }
}

TEST(ModifierListEdit, AddAndInsertMakeDefaultModifiersOfTheChosenType)
{
    std::vector<Modifier> list = Numbered({1, 2, 3});
    const uint64_t firstId = list[0].uniqueId;
    // AppendNewModifier returns the new entry's index, here 3, and numbers it 4.
    EXPECT_EQ(AppendNewModifier(list, ModifierType::Transpose), 3u);
    EXPECT_EQ(Numbers(list), (std::vector<uint32_t>{1, 2, 3, 4}));
    Modifier expected;
    // The new uniqueId is copied over before comparing; every other field must equal a default
    // Modifier apart from type and number.
    expected.uniqueId = list[3].uniqueId;
    expected.type = ModifierType::Transpose;
    expected.number = 4;
    EXPECT_EQ(list[3], expected) << "only type and number differ from a default modifier";

    // After deleting number 2 the next new one gets 2, wherever it goes.
    list.erase(list.begin() + 1);
    // Inserting after index 0 places the new modifier at 1 and gives it number 2, the gap left by
    // the erase.
    const size_t at = InsertNewModifierAfter(list, 0, ModifierType::Lua);
    EXPECT_EQ(at, 1u);
    EXPECT_EQ(Numbers(list), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(list[0].uniqueId, firstId) << "the position still designates the same modifier";
    EXPECT_EQ(list[1].type, ModifierType::Lua);
    // The two new modifiers carry distinct ids.
    EXPECT_NE(list[1].uniqueId, list[3].uniqueId);

    // Inserting after the last one is appending.
    const size_t last = InsertNewModifierAfter(list, list.size() - 1, ModifierType::Channel);
    EXPECT_EQ(last, list.size() - 1);
    EXPECT_EQ(list.back().type, ModifierType::Channel);
    EXPECT_EQ(list.back().number, 5u);
    // An index past the end, 99, appends instead of failing.
    const size_t appended = InsertNewModifierAfter(list, 99, ModifierType::Scale);
    EXPECT_EQ(appended, list.size() - 1) << "past the end appends";
}

TEST(ModifierListEdit, MovesCarryIdsAndNumbersAndStopAtTheEnds)
{
    std::vector<Modifier> list = Numbered({1, 2, 3});
    const std::vector<Modifier> original = list;
    // Moving off either end, or from an index past the end, returns false and leaves the list
    // unchanged.
    EXPECT_FALSE(MoveModifierUp(list, 0));
    EXPECT_FALSE(MoveModifierDown(list, 2));
    EXPECT_FALSE(MoveModifierDown(list, 7));
    EXPECT_EQ(list, original);

    ASSERT_TRUE(MoveModifierDown(list, 0));
    EXPECT_EQ(Numbers(list), (std::vector<uint32_t>{2, 1, 3}));
    // The uniqueId travels with the moved modifier.
    EXPECT_EQ(list[1].uniqueId, original[0].uniqueId);
    ASSERT_TRUE(MoveModifierUp(list, 1));
    EXPECT_EQ(list, original) << "down then up restores the order";
}

TEST(ModifierListEdit, TypeChangeKeepsEveryOtherField)
{
    Modifier m;
    m.curveType = CurveType::Bell;
    m.curveWidth = 0.7;
    m.curvePoints = {{5, 9}};
    m.transpose = -12;
    const Modifier before = m;
    // Switching to Channel and back leaves the curve and transpose fields untouched, so the
    // modifier equals its earlier copy.
    SetModifierType(m, ModifierType::Channel);
    EXPECT_EQ(m.type, ModifierType::Channel);
    SetModifierType(m, ModifierType::VelocityCurve);
    EXPECT_EQ(m, before);
}
