// The stack of open elements and the list of active formatting elements as the insertion modes
// use them (HTML standard, 13.2.4), and the option bookkeeping of select elements.
#include "html/ascii_whitespace.h"
#include "html/tree_builder.h"
#include "internal_failure.h"

namespace velmora::html {

using namespace element_category;

bool TreeBuilder::current_is(Tag tag) const {
    const Node* node = current();
    return node != nullptr && node->is_html(tag);
}

bool TreeBuilder::current_is_one_of(const TagSet& tags) const {
    const Node* node = current();
    return node != nullptr && node->is_html_one_of(tags);
}

bool TreeBuilder::in_scope(Tag tag, Scope scope) const {
    return open_.has_in_scope(static_cast<std::uint32_t>(tag), scope);
}

bool TreeBuilder::template_open() const {
    return open_.topmost_html(static_cast<std::uint32_t>(Tag::Template)) != nullptr;
}

Node* TreeBuilder::pop() {
    Node* element = open_.pop();
    element_popped(element);
    return element;
}

void TreeBuilder::remove_from_stack(Node* element) {
    open_.remove(element);
    element_popped(element);
}

void TreeBuilder::pop_until(Tag tag) {
    while (!open_.empty()) {
        if (pop()->is_html(tag)) return;
    }
}

void TreeBuilder::pop_until_node(const Node* element) {
    while (!open_.empty()) {
        if (pop() == element) return;
    }
}

void TreeBuilder::pop_until_heading() {
    while (!open_.empty()) {
        const Node* popped = pop();
        if (popped->is_html_one_of(heading_tags)) return;
    }
}

void TreeBuilder::generate_implied_end_tags(Tag except) {
    while (true) {
        const Node* node = current();
        if (node == nullptr || node->element_namespace() != Namespace::Html || node->tag() == except ||
            (html_categories(node->tag()) & implied_end) == 0)
            return;
        pop();
    }
}

void TreeBuilder::generate_all_implied_end_tags_thoroughly() {
    while (true) {
        const Node* node = current();
        if (node == nullptr || node->element_namespace() != Namespace::Html ||
            (html_categories(node->tag()) & implied_end_thorough) == 0)
            return;
        pop();
    }
}

void TreeBuilder::close_p_element() {
    generate_implied_end_tags(Tag::P);
    pop_until(Tag::P);
}

void TreeBuilder::reconstruct_active_formatting_elements() {
    ActiveFormattingList::Entry* entry = formatting_.last();
    if (entry == nullptr || entry->is_marker() || open_.contains(entry->element)) return;
    // Back to the first entry after the last marker or open element ...
    while (entry->previous != nullptr && !entry->previous->is_marker() && !open_.contains(entry->previous->element))
        entry = entry->previous;
    // ... and from there on every element is opened anew.
    for (; entry != nullptr; entry = entry->next) {
        Node* clone = clone_element(entry->element);
        insert_element_and_push(clone, appropriate_place());
        formatting_.replace(entry, clone);
    }
}

TreeBuilder::Mode TreeBuilder::appropriate_mode() const {
    // The nearest of the elements that decide the mode; other elements are passed over.
    const Node* node = open_.topmost_mode_anchor();
    if (node == nullptr) return Mode::InBody;
    switch (node->tag()) {
    case Tag::Td:
    case Tag::Th: return Mode::InCell;
    case Tag::Tr: return Mode::InRow;
    case Tag::Tbody:
    case Tag::Thead:
    case Tag::Tfoot: return Mode::InTableBody;
    case Tag::Caption: return Mode::InCaption;
    case Tag::Colgroup: return Mode::InColumnGroup;
    case Tag::Table: return Mode::InTable;
    case Tag::Template: return template_modes_.empty() ? Mode::InBody : template_modes_.back();
    case Tag::Head: return Mode::InHead;
    case Tag::Body: return Mode::InBody;
    case Tag::Frameset: return Mode::InFrameset;
    case Tag::Html: return head_ == nullptr ? Mode::BeforeHead : Mode::AfterHead;
    default: return Mode::InBody;
    }
}

void TreeBuilder::stop_parsing() {
    while (!open_.empty()) pop();
    stopped_ = true;
}

// --- select, option and selectedcontent ---
//
// An option that ends (leaves the stack) while it is the selected option of its select puts a
// copy of its contents into the select's selectedcontent element (HTML standard, "maybe clone an
// option into selectedcontent"). Which option is selected follows the selectedness setting
// algorithm as options arrive: the last one with a selected attribute, else the first one that
// is not disabled, in a select that shows one option.

namespace {

// The display size of a select: its size attribute when that is a valid non-negative integer
// above zero, else 4 with multiple and 1 without.
unsigned display_size(const Node* select, bool multiple) {
    const NodeAttribute* size = select->find_attribute("size");
    if (size != nullptr) {
        std::string_view digits = size->value;
        digits.remove_prefix(leading_whitespace(digits));
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        unsigned value = 0;
        std::size_t length = 0;
        while (length < digits.size() && digits[length] >= '0' && digits[length] <= '9') {
            if (value < 1000000) value = value * 10 + static_cast<unsigned>(digits[length] - '0');
            ++length;
        }
        if (length != 0 && value > 0) return value;
    }
    return multiple ? 4 : 1;
}

}  // namespace

// The nearest open select in the tree that an element about to be inserted goes into: a
// template's contents are a tree of their own, so a select beneath an open template is not it.
Node* TreeBuilder::select_of_new_element() const {
    Node* select = open_.topmost_html(static_cast<std::uint32_t>(Tag::Select));
    if (select == nullptr) return nullptr;
    const Node* template_element = open_.topmost_html(static_cast<std::uint32_t>(Tag::Template));
    if (template_element != nullptr && open_.is_above(template_element, select)) return nullptr;
    return select;
}

// The select that an option about to be inserted belongs to: the nearest open select in its
// tree, unless a datalist, another option or a second optgroup stands between them.
Node* TreeBuilder::select_of_new_option() const {
    Node* select = select_of_new_element();
    if (select == nullptr) return nullptr;
    const Node* datalist = open_.topmost_html(static_cast<std::uint32_t>(Tag::Datalist));
    if (datalist != nullptr && open_.is_above(datalist, select)) return nullptr;
    const Node* option = open_.topmost_html(static_cast<std::uint32_t>(Tag::Option));
    if (option != nullptr && open_.is_above(option, select)) return nullptr;
    const Node* optgroup = open_.topmost_html(static_cast<std::uint32_t>(Tag::Optgroup));
    if (optgroup != nullptr && open_.is_above(optgroup, select)) {
        const Node* outer = open_.lower_same(optgroup);
        if (outer != nullptr && open_.is_above(outer, select)) return nullptr;
    }
    return select;
}

void TreeBuilder::note_inserted_element(Node* element) {
    switch (element->tag()) {
    case Tag::Select: {
        SelectState state;
        state.multiple = element->find_attribute("multiple") != nullptr;
        state.single = !state.multiple && display_size(element, state.multiple) == 1;
        selects_[element] = state;
        return;
    }
    case Tag::Option: {
        Node* select = select_of_new_option();
        if (select == nullptr) return;
        option_selects_[element] = select;
        SelectState& state = selects_[select];
        const Node* parent = current();
        const bool disabled = element->find_attribute("disabled") != nullptr ||
                              (parent->is_html(Tag::Optgroup) && parent->find_attribute("disabled") != nullptr);
        if (element->find_attribute("selected") != nullptr) {
            state.selected = element;
        } else if (state.selected == nullptr && state.single && !disabled) {
            state.selected = element;
        }
        return;
    }
    case Tag::Selectedcontent: {
        Node* select = select_of_new_element();
        if (select == nullptr) return;
        SelectState& state = selects_[select];
        if (state.selectedcontent == nullptr) state.selectedcontent = element;
        return;
    }
    default: return;
    }
}

void TreeBuilder::element_popped(Node* element) {
    if (!element->is_html(Tag::Option) || option_selects_.empty()) return;
    auto found = option_selects_.find(element);
    if (found == option_selects_.end()) return;
    const SelectState& state = selects_[found->second];
    if (state.selected == element && state.selectedcontent != nullptr && !state.multiple)
        clone_option_into_selectedcontent(element, state.selectedcontent);
}

void TreeBuilder::clone_option_into_selectedcontent(const Node* option, Node* selectedcontent) {
    // A deep copy of the option's children into a fragment first, then it replaces the children
    // of the selectedcontent element; the copy works without recursion on (source, parent of
    // the copy) pairs.
    Node* copies = document_.create_fragment();
    std::vector<std::pair<const Node*, Node*>> work;
    for (const Node* child = option->last_child(); child != nullptr; child = child->previous_sibling())
        work.emplace_back(child, copies);
    while (!work.empty()) {
        const auto [source, parent] = work.back();
        work.pop_back();
        Node* copy = nullptr;
        switch (source->kind()) {
        case NodeKind::Element: copy = clone_element(source); break;
        case NodeKind::Text: copy = document_.create_text(source->text()); break;
        case NodeKind::Comment: copy = document_.create_comment(source->text()); break;
        case NodeKind::DocumentFragment: copy = document_.create_fragment(); break;
        default: continue;
        }
        document_.append_child(parent, copy);
        for (const Node* child = source->last_child(); child != nullptr; child = child->previous_sibling())
            work.emplace_back(child, copy);
    }
    document_.remove_children(selectedcontent);
    document_.move_children(copies, selectedcontent);
}

}  // namespace velmora::html
