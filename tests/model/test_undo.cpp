/*
 * Tests for the undo history. Each frame hashes the routes document and passes the hash and an
 * explicit time to RecordRoutesUndoStep, and a change is stored only once the document has
 * differed from the current entry for more than 1000 ms. Undo and Redo act on the active undo
 * context, which is an initialized instance editor named by ActiveUndoContext, or on the routes
 * history when there is none. The document, history, editors and context are globals shared by
 * every test, so the fixture resets them all around each test.
 */
#include <gtest/gtest.h>

#include "model/routes_document.h"
#include "model/undo.h"
#include "model/vst_instance_state.h"

namespace {

// Frames are driven by hand with explicit times, as the frame driver would.
class UndoTest : public ::testing::Test {
protected:
    // Every global the tests touch is reset here, and TearDown calls it again so that the next
    // test also starts from an empty document at 120 BPM.
    void SetUp() override
    {
        GetRoutesUndoHistory() = RoutesUndoHistory{};
        GetRoutesDocument().routes.clear();
        GetRoutesDocument().internalClockBpm = 120;
        VstInstanceEditors().clear();
        ActiveUndoContext().clear();
    }
    void TearDown() override { SetUp(); }

    // One call stands for one frame, so each test controls the timing of recording to the
    // millisecond.
    static void Frame(int64_t nowMs) { RecordRoutesUndoStep(HashRoutesDocument(), nowMs); }
    static std::vector<Route>& Routes() { return GetRoutesDocument().routes; }
    static void AddRoute(const std::string& name)
    {
        Route route;
        route.name = name;
        Routes().push_back(route);
    }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const Route& route : Routes())
            names.push_back(route.name);
        return names;
    }
};

} // namespace

// The first frame is stored at once, with no wait. With only one entry there is nothing to step
// back to.
TEST_F(UndoTest, FirstFrameRecordsTheFirstEntry)
{
    Frame(5000);
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 1u);
    EXPECT_EQ(GetRoutesUndoHistory().index, 1u);
    EXPECT_FALSE(CanUndo());
    EXPECT_FALSE(CanRedo());
}

// The wait starts at the first differing frame, 6000. At 7000 exactly 1000 ms have passed, which
// is not enough, and at 7001 it is 1001 ms, so the entry is stored and the wait cleared to 0.
TEST_F(UndoTest, AChangeIsRecordedAfterMoreThanOneSecond)
{
    Frame(5000);
    AddRoute("a");
    Frame(6000); // first differing frame
    Frame(7000); // exactly 1000 ms: not yet
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 1u);
    Frame(7001);
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 2u);
    EXPECT_EQ(GetRoutesUndoHistory().pendingSinceMs, 0);
    EXPECT_TRUE(CanUndo());
}

// When the document returns to the stored state, the wait is dropped, so the timer restarts at
// 5300. At 6200 only 900 ms have passed, and 6301 is the first frame more than 1000 ms later.
TEST_F(UndoTest, AnEditUndoneByHandRecordsNothing)
{
    Frame(5000);
    AddRoute("a");
    Frame(5100);
    Routes().clear();
    Frame(5200); // matches the entry again: the wait is cancelled
    AddRoute("a");
    Frame(5300);
    Frame(6200);
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 1u);
    Frame(6301);
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 2u);
}

// The "b" edit is still pending at 6300, so Undo stores it before stepping back. Redo can then
// bring it back instead of losing it.
TEST_F(UndoTest, UndoWithinTheSecondRecordsThePendingEditFirst)
{
    Frame(5000);
    AddRoute("a");
    Frame(5100);
    Frame(6200);
    AddRoute("b");
    Frame(6300); // pending, not recorded
    ASSERT_TRUE(CanUndo());
    Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(CanRedo());
    Redo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(CanRedo());
}

// CanUndo is true even with a single entry once the document differs from it, and Undo stores the
// edit and then steps back to the empty entry.
TEST_F(UndoTest, TheFirstEditCanBeUndoneBeforeItIsRecorded)
{
    Frame(5000);
    AddRoute("a");
    Frame(5100);
    ASSERT_TRUE(CanUndo());
    Undo();
    EXPECT_TRUE(Routes().empty());
    EXPECT_FALSE(CanUndo());
    Redo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
}

// Each route is stored 1001 ms after its edit, giving four entries: empty, a, ab and abc. Two
// undos land on "a", and storing "x" drops the two entries after it, leaving empty, a and ax.
TEST_F(UndoTest, AnEditAfterUndoDropsTheRedoTail)
{
    Frame(1000);
    int64_t t = 1000;
    for (const char* name : {"a", "b", "c"}) {
        AddRoute(name);
        Frame(t += 10);
        Frame(t += 1001);
    }
    ASSERT_EQ(GetRoutesUndoHistory().entries.size(), 4u);
    Undo();
    Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(CanRedo());
    AddRoute("x");
    Frame(t += 10);
    Frame(t += 1001);
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 3u);
    EXPECT_FALSE(CanRedo());
}

// After the undo, "mine" is neither stored nor equal to the current entry, so Redo is refused
// rather than overwriting it. At 3031, which is 1001 ms after 2030, "mine" replaces the old tail,
// leaving two entries.
TEST_F(UndoTest, RedoNeverOverwritesAnUnrecordedEdit)
{
    Frame(1000);
    AddRoute("a");
    Frame(1010);
    Frame(2011);
    Undo();
    Frame(2020);
    EXPECT_TRUE(CanRedo());
    AddRoute("mine"); // edited within a second after the undo
    Frame(2030);
    EXPECT_FALSE(CanRedo());
    Redo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"mine"}));
    Frame(3031);
    EXPECT_EQ(Names(), (std::vector<std::string>{"mine"}));
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 2u);
}

// The tempo is part of the hash, so changing it creates an entry, but stepping back leaves
// internalClockBpm untouched.
TEST_F(UndoTest, TempoIsRecordedButNeverRestored)
{
    Frame(1000);
    GetRoutesDocument().internalClockBpm = 140;
    Frame(1010);
    Frame(2011);
    ASSERT_EQ(GetRoutesUndoHistory().entries.size(), 2u);
    Undo();
    EXPECT_EQ(GetRoutesDocument().internalClockBpm.load(), 140);
    // The document still differs from the entry stepped back to, so a second
    // later the state is recorded again and the redo tail goes.
    Frame(2020);
    // This frame is 1001 ms after 2020, so the 140 BPM state replaces entry 2 and the index
    // returns to 2.
    Frame(3021);
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 2u);
    EXPECT_EQ(GetRoutesUndoHistory().index, 2u);
    EXPECT_FALSE(CanRedo());
}

namespace {

// operator[] creates the editor or reuses it. The route gets one modifier before its history is
// seeded, so that state becomes the first entry.
VstInstanceEditorState& MakeInstance(const std::string& id)
{
    VstInstanceEditorState& state = VstInstanceEditors()[id];
    state.route.modifiers.resize(1);
    InitializeEditorUndoHistory(state);
    return state;
}

} // namespace

// A stored routes entry comes first, to show that the editor's Undo leaves it alone. CanUndo sees
// the editor's unstored edit at once, without a frame. RecordEditorUndoStep starts the wait at
// 3000 and stores the edit at 4001, which is 1001 ms later.
TEST_F(UndoTest, EditorHistoryFollowsTheFocus)
{
    Frame(1000);
    AddRoute("a");
    Frame(1010);
    Frame(2011);

    VstInstanceEditorState& editor = MakeInstance("inst-1");
    EXPECT_TRUE(editor.initialized);
    EXPECT_EQ(editor.undoIndex, 1u);
    ActiveUndoContext() = "inst-1";
    ASSERT_EQ(FindActiveUndoHistory(), &editor);
    EXPECT_FALSE(CanUndo()); // one entry, nothing changed

    editor.route.modifiers[0].transpose = 5;
    EXPECT_TRUE(CanUndo());
    RecordEditorUndoStep(editor, 3000);
    RecordEditorUndoStep(editor, 4001);
    ASSERT_EQ(editor.undoHistory.size(), 2u);

    Undo(); // Ctrl+Z in the instance editor
    EXPECT_EQ(editor.route.modifiers[0].transpose, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a"})); // the routes are left alone
    EXPECT_TRUE(CanRedo());

    // An unrecorded edit blocks redo in the editor history.
    editor.route.modifiers[0].curveFlip = true;
    EXPECT_FALSE(CanRedo());
    Redo();
    EXPECT_TRUE(editor.route.modifiers[0].curveFlip);
    editor.route.modifiers[0].curveFlip = false;
    Redo();
    EXPECT_EQ(editor.route.modifiers[0].transpose, 5);

    ActiveUndoContext().clear(); // the editor closed
    EXPECT_EQ(FindActiveUndoHistory(), nullptr);
    Undo();
    EXPECT_TRUE(Routes().empty());
}

// The snapshot is compact JSON with "modifiers" first and "processors" last. Recording follows the
// same rule as the routes: the wait starts at 100, 1100 is exactly 1000 ms and not enough, and
// 1101 stores the edit. Undo in the editor context first stores the cleared state as entry 3, then
// steps back to index 2, which holds one processor.
TEST_F(UndoTest, EditorRecordingAndSnapshot)
{
    VstInstanceEditorState& editor = MakeInstance("x");
    std::string snapshot = SerializeEditorSnapshot(editor);
    EXPECT_EQ(snapshot.rfind("{\"modifiers\":[{", 0), 0u);
    EXPECT_NE(snapshot.find("],\"processors\":[]}"), std::string::npos);
    EXPECT_EQ(snapshot.find("\": "), std::string::npos); // compact form
    EXPECT_EQ(snapshot.find('\n'), std::string::npos);

    editor.route.processors.resize(1);
    RecordEditorUndoStep(editor, 100);
    EXPECT_EQ(editor.pendingSinceMs, 100);
    RecordEditorUndoStep(editor, 1100);
    EXPECT_EQ(editor.undoHistory.size(), 1u);
    RecordEditorUndoStep(editor, 1101);
    EXPECT_EQ(editor.undoHistory.size(), 2u);
    EXPECT_EQ(editor.pendingSinceMs, 0);

    // Undo with an unrecorded edit records it first.
    editor.route.processors.clear();
    Undo(); // no active context: acts on the routes history, which is empty
    ActiveUndoContext() = "x";
    Undo();
    EXPECT_EQ(editor.undoHistory.size(), 3u);
    EXPECT_EQ(editor.undoIndex, 2u);
    EXPECT_EQ(editor.route.processors.size(), 1u);

    // An uninitialized or unknown instance is no active history.
    VstInstanceEditors()["raw"];
    ActiveUndoContext() = "raw";
    EXPECT_EQ(FindActiveUndoHistory(), nullptr);
    ActiveUndoContext() = "nobody";
    EXPECT_EQ(FindActiveUndoHistory(), nullptr);
}
