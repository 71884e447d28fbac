#pragma once
// What the program needs of Dear ImGui beyond the public API of 1.86: the
// window internals the home layout uses, Ctrl chords, item tooltips, titled
// separators, panels that fit their content, and the few internals the
// widgets read. Every use of imgui_internal.h lives in imgui_compat.cpp.
//
// Sections: layout internals / chords / tooltips / layout / internals.
#include <imgui.h>

#include <string_view>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// [SECTION] Window internals the layout uses (ui/home_layout.h)

// The main viewport's work area of this frame: it already leaves out the
// menu bar drawn this frame (the public WorkPos lags one frame).
void CurrentWorkRect(ImVec2& min, ImVec2& max);

// The id the library gives the window of this name.
uint32_t WindowIdOfName(const char* name);
uint32_t CurrentWindowId();
// The window the current one (a child window) belongs to, and its width.
uint32_t CurrentRootWindowId();
float CurrentRootWindowWidth();
// The width the current window's vertical scroll bar takes (0 without one).
float CurrentWindowScrollbarWidth();

// A window's place and full size, and whether it was drawn last frame.
struct WindowPlacement {
    ImVec2 pos;
    ImVec2 size;
    bool wasActive = false;
};
// The window as it is in this session; false when it does not exist.
bool FindLiveWindow(uint32_t id, WindowPlacement& out);
// The window as ui.ini gave it; false when ui.ini has no entry.
bool FindSavedWindow(uint32_t id, WindowPlacement& out);

// The musician is dragging the window by its title bar (or empty part).
bool WindowBeingMoved(uint32_t id);

// Before Begin: the next window goes to this place; when the user is
// dragging it, the point held keeps the same place of it.
void MoveNextWindowAndItsGrab(ImVec2 pos, ImVec2 size);

// Before Begin: the next window's own minimum size (when it set one) lowered
// to at most this size.
void CapNextWindowMinimumSize(ImVec2 size);
// Before Begin: the next window's own size limits are dropped.
void DropNextWindowSizeConstraint();
// Before Begin: SetNextWindowFocus was called for the next window.
bool NextWindowFocusAsked();

// After the window's Begin and End: it is not drawn this frame, though its
// contents were laid out.
void LeaveWindowOutOfThisFrame(uint32_t id);

// The window's contents are skipped for now (a tab not chosen).
void HideWindowContents(uint32_t id);
// Before Begin: the window is not shown this frame, though its contents are
// laid out. False for a window that has never begun (it shows).
bool HideNextWindowThisFrame(uint32_t id);
// The window's contents are drawn from this frame on, and it is focused.
void ShowAndFocusWindow(uint32_t id);
// After this frame's windows: the active windows `behind` names are moved
// behind every active window `inFront` names where they are drawn in front
// of one, and a click on one later in the frame leaves it where it is.
void KeepWindowsBehind(const std::function<bool(uint32_t)>& behind, const std::function<bool(uint32_t)>& inFront);
// The left button went down this frame over this rectangle of the window (or
// of one of its child windows), nothing being in front of the window there
// and no popup open.
bool ClickedInWindowRect(uint32_t id, ImVec2 min, ImVec2 max);

// Asks the library to save ui.ini soon.
void MarkUiIniDirty();

// A section type of ui.ini ("[type][name]" and its lines) read and written
// by the program.
struct IniSectionHandler {
    bool (*open)(const char* name);             // whether the lines of this section are read
    void (*line)(const char* line);
    std::string (*write)(const char* typeName); // every section of the type
};
// Registers the handler (kept for the GUI context's life); false when the
// context has one of this type already.
bool RegisterIniSectionHandler(const char* typeName, const IniSectionHandler* handler);

// [SECTION] Ctrl chords (in place of Shortcut with global routing)

// The scancode of a chord key on a US layout: ',' 54, '1'..'8' 30..37, 'Q'
// 20, 'Y' 28, 'Z' 29; -1 for any other key.
int DefaultChordScancode(char key);

// The scancode of a chord key on the current keyboard layout (through SDL's
// key table), falling back to the US layout when SDL does not know the key.
int ChordScancode(char key);

// Ctrl (and no Shift, Alt or Super) with the key pressed this frame, without
// key repeat. Z and Y are left to a text field while one takes text input,
// so its own undo keeps working.
bool CtrlChordPressed(char key);

// [SECTION] Item tooltips (in place of SetItemTooltip)

// Seconds the mouse must rest on an item before its tooltip shows: about
// 0.15 in the program, 0 in tests.
extern float ItemTooltipDelay;

// Whether a tooltip is due: the item is hovered, and it has been hovered for
// the delay or it has no id (plain text keeps no hover timer).
bool ItemTooltipDue(bool hovered, uint32_t itemId, float hoveredSeconds, float delay);

// The tooltip of the last item, even a disabled one; the text is also given
// to the test probe. The text is never a format: callers format first.
void ItemTooltip(const char* text);
void ItemTooltipWrapped(const char* text, float wrapWidth);
// The last item's caption is not shown (a low window's toolbar): its tooltip
// names it, first line, before any tooltip text given for it after.
void NameLastItemInItsTooltip(std::string_view name);

// [SECTION] Layout (in place of SeparatorText and auto-resizing children)

// A short line, the text, and a line to the right edge; the item is one text
// line high.
void SeparatorTitle(const char* text);

// A group padded like a child window's content, sized by what it holds in
// the same frame. Ids inside stay unique through the pushed id.
void BeginPanel(const char* id);
void EndPanel();

// A menu entry whose icon sits in the menu's icon column, so the labels of a
// menu start in one column whatever the icons' widths.
bool IconMenuItem(const char* icon, const char* label, const char* shortcut, bool selected, bool enabled);

// [SECTION] Internals the widgets read

// The id of the last item (0 for plain text).
uint32_t LastItemId();
// The last item carries the disabled flag.
bool LastItemDisabled();
// Marks the item's value as edited (for IsItemDeactivatedAfterEdit).
void MarkItemEdited(uint32_t id);
bool MouseDragPastThreshold(int button);
// Seconds the hovered item has been hovered.
float HoveredItemSeconds();
// The current window's title bar; false when it has none.
bool CurrentWindowTitleBar(ImVec2& min, ImVec2& max);
bool CurrentWindowHasCloseButton();
// Cuts the current window's title with an ellipsis where it would run past
// rightX (the first of the buttons drawn at the title bar's right), covering
// the rest of it up to the library's own buttons, and reports the title as
// shown to the test probe as "##window_title###<id>".
void CutCurrentWindowTitle(float rightX);
bool CurrentWindowCanCollapse();
// Inside a tab bar, before its first tab: the tab of this label shows
// selected from this frame on (the library would select it in its next),
// unless the library has a pick of its own waiting (a click, the keyboard).
void SelectTabNow(const char* label);
// Whether a window of this name (or "###id") exists, and its rectangle.
bool FindWindowRect(const char* name, ImVec2& min, ImVec2& max);
// Whether the window was drawn this frame and shows (a tab not chosen does
// not).
bool WindowShown(const char* name);
// Where the window is drawn among the others: higher is in front; -1 when
// there is no such window.
int WindowDisplayOrder(const char* name);
// The right edge an item of the window can be scrolled into view from: the
// window's own edge, or further when it scrolls sideways.
float WindowReachableRight(const char* name);
// Seconds of frames until Dear ImGui wants its window settings saved after a
// window moved or resized; below 0 when nothing waits.
float SecondsUntilSettingsSave();
// Seconds until the active text field's cursor next shows or hides; below 0
// without an active text field (or with blinking off).
float SecondsUntilCursorBlink();

// [SECTION] Popups (one modal dialog at a time)

// How many popups are open, at every level.
int OpenPopupCount();
