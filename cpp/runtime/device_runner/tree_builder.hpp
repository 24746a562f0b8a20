// Building a UiTree node by node, shared by the dump scanner and the general XML parser's path.
#pragma once
#include <array>
#include <string_view>
#include <vector>

#include "runtime/device_runner/ui_tree.hpp"

namespace orvanta::device_runner {

// The attributes that the readings of a node use; kOther stands for every other name.
enum Known : uint8_t {
    kOther, kText, kDesc, kId, kClass, kBounds, kClickable, kChecked, kFocused, kEnabled, kPassword, kKnownCount
};

class TreeBuilder {
public:
    explicit TreeBuilder(UiTree& tree) : tree_(tree) { known_at_.fill(-1); }  // an empty list at first

    // Starts a node in document order; its attributes follow through add_attribute, then end_start_tag.
    int32_t start_node(std::string_view tag, int32_t parent);
    // An attribute of the node being built, its name and value in the tree's text (padded for block reads).
    void add_attribute(const char* name, size_t name_size, const char* value, size_t value_size) {
        current_.push_back({name, value, static_cast<uint32_t>(name_size), static_cast<uint32_t>(value_size)});
    }
    // The attributes of the node being built, in document order.
    const std::vector<UiAttribute>& current() const { return current_; }
    // Reads the node's known attributes once all of them are added. `same_names`: the node's attribute
    // names are, in order, those of the node last ended with same_names false, so their meaning is known.
    void end_start_tag(int32_t index, bool same_names = false);
    // The node's subtree ends here.
    void close_node(int32_t index) { tree_.nodes[index].end = static_cast<int32_t>(tree_.nodes.size()); }
    // Points the nodes at their lower-cased texts; call once, after the last node.
    void complete();

    // Builds the nodes of a Python ElementTree element and its subtree (pre-order, as root.iter()),
    // copying their texts into tree.buffer.
    void build_from_element(nb::handle root);

private:
    struct PendingLower {
        int32_t node;
        std::string_view UiNode::*view;
        size_t offset;
        size_t length;
    };
    void lower_into(int32_t index, std::string_view UiNode::*view, std::string_view text);

    UiTree& tree_;
    // Where each known attribute (Known) stands in the last classified list of names, -1 when missing.
    std::array<int32_t, kKnownCount> known_at_;
    // Only the known attributes stay with a node: the list of the node being built is reused.
    std::vector<UiAttribute> current_;
    std::vector<PendingLower> pending_;
};

// NUL bytes after the last text of a tree's own text storage: block reads of up to 64 bytes from any text
// stay inside it.
constexpr size_t kPadding = kTextPadding;

// Reads a dump in its common form (an optional XML declaration, then elements with attributes and white
// space) into the tree. The text is read where it lies when `in_place` (its NUL terminator is followed by
// kPadding readable bytes), else from a copy in tree.buffer that ends with kPadding NUL bytes; it is never
// written. False when the text holds anything else: the caller then parses it with Python's ElementTree,
// which also reports the errors.
bool scan_dump(UiTree& tree, std::string_view utf8, bool in_place);

}  // namespace orvanta::device_runner
