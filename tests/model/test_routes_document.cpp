/*
 * Tests the hashing and saved-state tracking of the single routes document that GetRoutesDocument
 * returns. HashRoute covers one route, while HashRoutesDocument and FrameHashRoutesDocument cover
 * the whole document. MarkRoutesSaved records a hash for each route id and returns the document
 * hash, which the tests store in savedHash themselves. IsRoutesDocumentDirty and ListUnsavedRoutes
 * then compare the current document with that saved state. Because the document is shared, the
 * fixture resets its routes, scale mask, tempo and saved hashes before each test.
 */
#include <gtest/gtest.h>

#include "model/routes_document.h"

namespace {

struct DocumentTest : ::testing::Test {
    RoutesDocument& doc = GetRoutesDocument();
    void SetUp() override
    {
        doc.routes.clear();
        doc.globalScaleMask = 0x0FFF;
        doc.internalClockBpm = 120;
        doc.savedRouteHashes.clear();
        doc.savedHash = ~uint64_t{0};
    }
};

} // namespace

TEST_F(DocumentTest, EmptyDocumentHash)
{
    // The hash of the reset document is pinned to a fixed value, so any change to what goes into
    // the hash shows up here.
    EXPECT_EQ(HashRoutesDocument(), 0x070299530E605F03ull);
}

TEST_F(DocumentTest, RouteHashFollowsContentAndOrder)
{
    Route route;
    route.outputs = {1, 2, 3};
    route.mutedOutputs = {5, 9};
    // The id counts and the order of outputs counts, but muted outputs hash the same in either
    // order.
    uint64_t base = HashRoute(route);

    Route sameButId = route;
    sameButId.uniqueId ^= 1;
    EXPECT_NE(HashRoute(sameButId), base);

    Route mutedSwapped = route;
    std::swap(mutedSwapped.mutedOutputs[0], mutedSwapped.mutedOutputs[1]);
    EXPECT_EQ(HashRoute(mutedSwapped), base);

    Route outputsSwapped = route;
    std::swap(outputsSwapped.outputs[0], outputsSwapped.outputs[1]);
    EXPECT_NE(HashRoute(outputsSwapped), base);
}

TEST_F(DocumentTest, ModifierNumberIsIgnoredButSettingsCount)
{
    Route route;
    route.modifiers.resize(2);
    route.inputModifiers[4].resize(1);
    doc.routes = {route};
    // Both hashes are taken before any edit. Modifier numbers in the route list and in the port
    // maps leave the hashes unchanged, while curveFlip in either place changes them.
    uint64_t routeHash = HashRoute(route), docHash = HashRoutesDocument();

    doc.routes[0].modifiers[0].number = 9;
    doc.routes[0].inputModifiers[4][0].number = 3;
    EXPECT_EQ(HashRoute(doc.routes[0]), routeHash);
    EXPECT_EQ(HashRoutesDocument(), docHash);

    doc.routes[0].modifiers[1].curveFlip = true;
    EXPECT_NE(HashRoute(doc.routes[0]), routeHash);
    EXPECT_NE(HashRoutesDocument(), docHash);

    Route portChange = route;
    portChange.inputModifiers[4][0].curveFlip = true;
    EXPECT_NE(HashRoute(portChange), routeHash);
}

TEST_F(DocumentTest, DirtyStateFollowsHashes)
{
    doc.routes.resize(2);
    doc.metadata.group = "Live";
    // Saving stores one hash per route id. Changing the tempo or the scale mask makes the document
    // dirty, and going back to the saved value makes it clean again, while the metadata icon and
    // color do not count. A new route makes the document dirty and has no saved hash.
    doc.savedHash = MarkRoutesSaved();
    EXPECT_FALSE(IsRoutesDocumentDirty());
    EXPECT_EQ(doc.savedRouteHashes.size(), 2u);

    doc.internalClockBpm = 121;
    EXPECT_TRUE(IsRoutesDocumentDirty());
    for (const Route& route : doc.routes)
        EXPECT_EQ(doc.savedRouteHashes.at(route.uniqueId), HashRoute(route));
    doc.internalClockBpm = 120;
    EXPECT_FALSE(IsRoutesDocumentDirty());

    doc.metadata.icon = "star";
    doc.metadata.color = {0, 0, 0};
    EXPECT_FALSE(IsRoutesDocumentDirty());

    doc.globalScaleMask = 0x0AD5;
    EXPECT_TRUE(IsRoutesDocumentDirty());
    doc.globalScaleMask = 0x0FFF;

    doc.routes.emplace_back();
    EXPECT_TRUE(IsRoutesDocumentDirty());
    EXPECT_EQ(doc.savedRouteHashes.count(doc.routes.back().uniqueId), 0u);
}

TEST_F(DocumentTest, FrameHashFollowsEveryChangeAndEqualsTheFullHash)
{
    // document is the same object as doc. The frame hash equals the full hash after every change
    // and repeats when nothing changed. Tempo and mask are set with store, and once the modifier,
    // tempo and mask are restored, the hash returns to its first value.
    RoutesDocument& document = GetRoutesDocument();
    document.routes.emplace_back();
    const uint64_t first = FrameHashRoutesDocument(document);
    EXPECT_EQ(first, HashRoutesDocument(document));
    EXPECT_EQ(FrameHashRoutesDocument(document), first);

    // A change deep inside a route, the tempo and the scale mask each count;
    // going back gives the first value again.
    Modifier transpose;
    transpose.type = ModifierType::Transpose;
    document.routes[0].inputModifiers[7].push_back(transpose);
    const uint64_t withModifier = FrameHashRoutesDocument(document);
    EXPECT_NE(withModifier, first);
    EXPECT_EQ(withModifier, HashRoutesDocument(document));
    document.routes[0].inputModifiers[7][0].transpose = 5;
    EXPECT_NE(FrameHashRoutesDocument(document), withModifier);
    document.internalClockBpm.store(97);
    EXPECT_EQ(FrameHashRoutesDocument(document), HashRoutesDocument(document));
    document.globalScaleMask.store(0x0AB5);
    EXPECT_EQ(FrameHashRoutesDocument(document), HashRoutesDocument(document));
    document.routes[0].inputModifiers.clear();
    document.internalClockBpm.store(120);
    document.globalScaleMask.store(0x0FFF);
    EXPECT_EQ(FrameHashRoutesDocument(document), first);
}

// What a quit without saving loses, as the log names it: added and changed
// routes by name in list order, removed ones counted, untouched ones left out.
TEST_F(DocumentTest, UnsavedRoutesNameAddedAndChangedAndCountRemoved)
{
    doc.routes.resize(4);
    const char* names[] = {"Piano", "Bass", "Pads", "Drums"};
    for (size_t i = 0; i < doc.routes.size(); ++i)
        doc.routes[i].name = names[i];
    doc.savedHash = MarkRoutesSaved();
    // Pads is named because its hash differs from the saved one, and Lead because it has no saved
    // hash; Bass counts as removed because its saved id no longer has a route. Saving again resets
    // that baseline.
    UnsavedRoutes none = ListUnsavedRoutes(doc);
    EXPECT_TRUE(none.names.empty());
    EXPECT_EQ(none.removed, 0u);

    doc.routes[2].outputs.push_back(7);      // Pads changed
    doc.routes.erase(doc.routes.begin() + 1); // Bass removed
    doc.routes.emplace_back().name = "Lead";  // added
    UnsavedRoutes unsaved = ListUnsavedRoutes(doc);
    EXPECT_EQ(unsaved.names, (std::vector<std::string>{"Pads", "Lead"}));
    EXPECT_EQ(unsaved.removed, 1u);

    // Once saved, the removed route is no longer counted as lost.
    doc.savedHash = MarkRoutesSaved();
    UnsavedRoutes saved = ListUnsavedRoutes(doc);
    EXPECT_TRUE(saved.names.empty());
    EXPECT_EQ(saved.removed, 0u);
}
