// The live inspector: screen capture and display, picking on the screenshot canvas, the element tree derived
// from bounds containment, tree navigation, locator proposals, the properties panel and the clipboard copies.
// All of it runs on the Tk thread except the capture worker, which hands its result back through root.after.
#pragma once
#include <nanobind/nanobind.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recorder/recorder.hpp"

namespace orvanta::recorder::inspector {

namespace nb = nanobind;

// An element's bounds in device pixels, left, top, right, bottom; areas are not clamped, so a box drawn
// backwards has a negative area, as the plain product gives it.
struct Box {
    int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    __int128 area() const { return static_cast<__int128>(x2 - x1) * (y2 - y1); }
    bool contains(const Box& other) const {
        return x1 <= other.x1 && y1 <= other.y1 && x2 >= other.x2 && y2 >= other.y2;
    }
    bool covers(int64_t x, int64_t y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
};

// The element's "bounds" unpacked as four integers (ValueError / TypeError as Python's unpacking gives them).
Box box_of(nb::handle element);

// The window's element list read once into native boxes. Elements are told apart by identity: positions
// are found by comparing objects, never contents.
class Tree {
public:
    explicit Tree(nb::handle self);

    size_t size() const { return boxes_.size(); }
    nb::handle item(size_t i) const { return items_[i]; }
    const Box& box(size_t i) const { return boxes_[i]; }
    // The first index of this very object in the list, -1 when it is not there.
    long position(nb::handle element) const;

    // The smallest element that contains `element` (see get_parent_element), or -1.
    long parent(nb::handle element) const;
    // The immediate children of `element` in list order (see get_children_elements).
    std::vector<size_t> children(nb::handle element) const;
    // Every element whose bounds hold the device point, smallest area first, equal areas in list order.
    std::vector<size_t> hits(int64_t x, int64_t y) const;

    nb::list as_list(const std::vector<size_t>& indices) const;

private:
    nb::object list_;  // keeps the items alive
    std::vector<PyObject*> items_;
    std::vector<Box> boxes_;
};

// The str a double-quoted Python string literal stands for, None when `text` is not one.
nb::object read_python_literal(std::string_view text);

// The locator a row of the locator list stands for (the chosen locator's rule, locators.cpp).
nb::object locator_of_row(std::string_view row);

// The candidate line of an element: short class, then id, text and description parts when present.
nb::str element_label(nb::handle element);

// The navigation as with no element selected: the four move buttons disabled, no sibling index buttons. Done
// whenever the element list is replaced, so no button acts on elements of a screen that is gone.
void reset_navigation(nb::handle self);

// The ten element-action buttons, switched together in this order.
void set_element_actions_enabled(nb::handle self, bool enabled);
// Deletes the items of `tag` and draws a rectangle there on the element's bounds scaled to the canvas.
void draw_box(nb::handle self, nb::handle element, const char* tag, const char* colour, int width);

// Python's `el[key]` as text, and whether it is truthy.
std::string text_of(nb::handle element, const char* key);
bool has_value(nb::handle element, const char* key);

// Every capture removes the last screenshot before asking the device for a new one: when the device gives
// none, there is no file, and the render says so instead of showing the old picture as the current screen.
void remove_screenshot(nb::handle path);
// One capture of the screen (a worker's, off the Tk thread): a new screenshot at screenshot_path, its evidence
// copy under `label`, then the element list of a fresh dump, never the engine's cached one.
nb::object read_screen(nb::handle self, nb::handle label);
// What a manual capture and an action do first: the busy cursor, shown at once, then no selection, no
// candidates, empty candidate and locator lists and the properties panel's hint.
void clear_for_capture(nb::handle self);

// Bindings, one file per idea.
void bind_capture(nb::class_<VisualRecorder>& cls);     // refresh_screen and its steps
void bind_picking(nb::class_<VisualRecorder>& cls);     // hit test, hover, click, candidate choice
void bind_tree(nb::class_<VisualRecorder>& cls);        // parent, children, navigation buttons and moves
void bind_locators(nb::class_<VisualRecorder>& cls);    // proposals, chosen and best locator, sibling row
void bind_properties(nb::class_<VisualRecorder>& cls);  // properties panel, image analysis, clipboard copies

}  // namespace orvanta::recorder::inspector
