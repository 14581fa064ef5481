// Creating and inserting nodes (HTML standard, 13.2.6.1 "Creating and inserting nodes").
#include <limits>

#include "html/ascii_whitespace.h"
#include "html/foreign_adjustments.h"
#include "html/tree_builder.h"

namespace velmora::html {

namespace {

// Marks a name that has not been interned yet. name_id returns it, and create_element then interns
// the name.
constexpr std::uint32_t no_such_name = std::numeric_limits<std::uint32_t>::max();

// The elements whose content, inserted with foster parenting on, goes in front of the table.
constexpr TagSet foster_parenting_targets{Tag::Table, Tag::Tbody, Tag::Tfoot, Tag::Thead, Tag::Tr};

// Grows the table to at least index + 1 and at least doubles it, so steadily rising element
// indexes cost amortised constant time. For example, size 4 with index 4 becomes size 8, and the
// new slots are zero.
template <typename T>
void set_at(std::vector<T>& table, std::size_t index, T value) {
    if (index >= table.size()) table.resize(std::max(index + 1, table.size() * 2));
    table[index] = value;
}

}  // namespace

// Ids of unknown names start at known_tag_count, so they never collide with Tag values: the first
// unknown name gets known_tag_count, the second known_tag_count + 1. The map is keyed by the view
// that document_.store returns, not by lower_name.
std::uint32_t TreeBuilder::intern_name(std::string_view lower_name) {
    auto found = name_ids_.find(lower_name);
    if (found != name_ids_.end()) return found->second;
    const std::string_view stored = document_.store(lower_name);
    const auto id = static_cast<std::uint32_t>(known_tag_count + interned_names_.size());
    interned_names_.push_back(stored);
    name_ids_.emplace(stored, id);
    return id;
}

// Known tags use their enum value as their id. Unknown names are only looked up here, never added.
std::uint32_t TreeBuilder::name_id(Tag tag, std::string_view lower_name) const {
    if (tag != Tag::Other) return static_cast<std::uint32_t>(tag);
    auto found = name_ids_.find(lower_name);
    return found != name_ids_.end() ? found->second : no_such_name;
}

// The categories come from a per-namespace table indexed by tag, and push hands them to the stack
// with each element.
std::uint16_t TreeBuilder::categories_of(const Node* element) {
    switch (element->element_namespace()) {
    case Namespace::Html: return html_categories(element->tag());
    case Namespace::MathMl: return mathml_categories(element->tag());
    case Namespace::Svg: return svg_categories(element->tag());
    }
    return 0;
}

// The appropriate place for inserting a node, with foster parenting (13.2.6.1).
TreeBuilder::InsertionPlace TreeBuilder::appropriate_place(Node* override_target) const {
    // Without an override, the current node is the target, so the stack must not be empty here.
    Node* target = override_target != nullptr ? override_target : current();
    InsertionPlace place{target, nullptr};
    // Foster parenting applies only when the target is one of these HTML table elements. For
    // example, text read while the current node is a table, with foster parenting on, lands in
    // front of that table.
    if (foster_parenting_ && target->is_html_one_of(foster_parenting_targets)) {
        Node* last_template = open_.topmost_html(static_cast<std::uint32_t>(Tag::Template));
        Node* last_table = open_.topmost_html(static_cast<std::uint32_t>(Tag::Table));
        // When a template is open and either no table is open or is_above places the template
        // relative to the table as tested here, the node goes to the end of that template, which
        // the step below redirects into its contents.
        if (last_template != nullptr && (last_table == nullptr || open_.is_above(last_template, last_table))) {
            place = {last_template, nullptr};
        } else if (last_table == nullptr) {
            // When neither a table nor a template is open, the bottom of the stack receives the
            // node.
            place = {open_.bottom(), nullptr};
        } else if (last_table->parent() != nullptr) {
            // When the table has a parent, the node goes into that parent just in front of the
            // table.
            place = {last_table->parent(), last_table};
        } else {
            // When the table has no parent, the node is appended to the element just below the
            // table on the stack.
            place = {open_.below(last_table), nullptr};
        }
    }
    // A template's children go into its contents, the fragment that is its first child.
    if (place.parent->is_html(Tag::Template)) place = {place.parent->first_child(), nullptr};
    return place;
}

void TreeBuilder::insert_at(const InsertionPlace& place, Node* node) {
    document_.insert_before(place.parent, node, place.before);
}

void TreeBuilder::insert_characters(std::string_view text) {
    const InsertionPlace place = appropriate_place();
    // Text is never inserted directly under the Document node; in that case it is dropped.
    if (place.parent->kind() == NodeKind::Document) return;
    // Adjacent text merges into one node. The node in front of the insertion point is the sibling
    // before `before`, or the parent's last child when appending. For example, "a" and then "b",
    // both foster-parented in front of the same table, become one text node.
    Node* previous = place.before != nullptr ? place.before->previous_sibling() : place.parent->last_child();
    if (previous != nullptr && previous->kind() == NodeKind::Text) {
        document_.append_text(previous, text);
        return;
    }
    insert_at(place, document_.create_text(text));
}

void TreeBuilder::insert_comment(const Token& token) {
    insert_at(appropriate_place(), document_.create_comment(token.data));
}

// Appends at the end of the given parent without going through appropriate_place, so foster
// parenting never applies.
void TreeBuilder::insert_comment_into(Node* parent, const Token& token) {
    document_.append_child(parent, document_.create_comment(token.data));
}

Node* TreeBuilder::create_element(const Token& token, Namespace name_space) {
    // The tag is looked up from the token's lower-case name, so the SVG adjustment only changes
    // the stored name. An empty adjusted name means that no adjustment applies.
    const Tag tag = lookup_tag(token.name);
    std::string_view name;
    if (name_space == Namespace::Svg) name = adjust_svg_tag_name(token.name);
    std::uint32_t id = name_id(tag, token.name);
    // An unknown name is interned the first time it is seen, so every element has an id for push
    // to hand to the stack.
    if (id == no_such_name) id = intern_name(token.name);
    if (name.empty()) name = tag != Tag::Other ? tag_name(tag) : interned_names_[id - known_tag_count];

    const std::size_t count = token.attributes.size();
    // One attribute slot is allocated per token attribute. The tokenizer has already dropped
    // attributes whose names repeat.
    NodeAttribute* attributes = document_.allocate_attributes(count);
    bool html_integration_point = false;
    for (std::size_t i = 0; i < count; ++i) {
        const Attribute& source = token.attributes[i];
        NodeAttribute& attribute = attributes[i];
        std::string_view adjusted;
        if (name_space == Namespace::Svg) adjusted = adjust_svg_attribute_name(source.name);
        if (name_space == Namespace::MathMl) adjusted = adjust_mathml_attribute_name(source.name);
        attribute.name = adjusted.empty() ? document_.store(source.name) : adjusted;
        attribute.value = document_.store(source.value);
        if (name_space != Namespace::Html) adjust_foreign_attribute(attribute);
        // A MathML annotation-xml element whose encoding is text/html or application/xhtml+xml, in
        // any ASCII case, becomes an HTML integration point. This is recorded below by element
        // index.
        if (name_space == Namespace::MathMl && tag == Tag::AnnotationXml && source.name == "encoding" &&
            (equals_ignoring_ascii_case(source.value, "text/html") ||
             equals_ignoring_ascii_case(source.value, "application/xhtml+xml")))
            html_integration_point = true;
    }
    Node* element = document_.create_element(name_space, tag, name, {attributes, count});
    // push reads this table by element index, so every element must be recorded here before it is
    // pushed.
    set_at(element_name_ids_, element->element_index(), id);
    if (html_integration_point) {
        std::vector<bool>& flags = html_integration_points_;
        if (element->element_index() >= flags.size()) flags.resize(element->element_index() + 1);
        flags[element->element_index()] = true;
    }
    // A template gets its contents fragment as its first child immediately, and appropriate_place
    // relies on that child being there.
    if (name_space == Namespace::Html && tag == Tag::Template)
        document_.append_child(element, document_.create_fragment());
    return element;
}

Node* TreeBuilder::create_element_named(Tag tag) {
    Node* element = document_.create_element(Namespace::Html, tag, tag_name(tag), {});
    set_at(element_name_ids_, element->element_index(), static_cast<std::uint32_t>(tag));
    return element;
}

Node* TreeBuilder::clone_element(const Node* original) {
    const std::span<const NodeAttribute> attributes = original->attributes();
    Node* clone = document_.create_element(original->element_namespace(), original->tag(), original->name(),
                                           {const_cast<NodeAttribute*>(attributes.data()), attributes.size()});
    // The clone keeps the original's name id, so the stack classifies it the same way as the
    // original.
    set_at(element_name_ids_, clone->element_index(), element_name_ids_[original->element_index()]);
    return clone;
}

void TreeBuilder::push(Node* element) {
    open_.push(element, element_name_ids_[element->element_index()], categories_of(element));
}

void TreeBuilder::insert_element_and_push(Node* element, const InsertionPlace& place) {
    insert_at(place, element);
    push(element);
}

Node* TreeBuilder::insert_html_element(const Token& token) {
    // The place is computed before push changes the current node, and the element is inserted
    // before it is pushed.
    const InsertionPlace place = appropriate_place();
    Node* element = create_element(token, Namespace::Html);
    insert_at(place, element);
    note_inserted_element(element);
    push(element);
    return element;
}

Node* TreeBuilder::insert_html_element_named(Tag tag) {
    Node* element = create_element_named(tag);
    insert_element_and_push(element, appropriate_place());
    return element;
}

Node* TreeBuilder::insert_foreign_element(const Token& token, Namespace name_space) {
    const InsertionPlace place = appropriate_place();
    Node* element = create_element(token, name_space);
    insert_element_and_push(element, place);
    return element;
}

void TreeBuilder::parse_raw_text(const Token& token, TokenizerState state) {
    // The tokenizer stops right behind each token, so the new state takes effect right behind this
    // start tag. original_mode_ records the mode that Text returns to.
    insert_html_element(token);
    tokenizer_.set_state(state);
    tokenizer_.set_last_start_tag(token.name);
    original_mode_ = mode_;
    mode_ = Mode::Text;
}

void TreeBuilder::add_missing_attributes(Node* element, const Token& token) {
    // A tag without attributes returns before any set is created for the element.
    if (token.attributes.empty()) return;
    // The names already there are kept in a set, so that many such tags with many attributes
    // cost no more than their attributes.
    std::unordered_set<std::string_view>& names = attribute_names_[element];
    // The set is filled from the element's attributes on first use and is kept current by the
    // insert below. For example, <body a=1> followed by <body a=2 b=3> adds only b, and a keeps
    // the value 1.
    if (names.empty()) {
        for (const NodeAttribute& attribute : element->attributes()) names.insert(attribute.name);
    }
    for (const Attribute& attribute : token.attributes) {
        if (names.count(attribute.name) != 0) continue;
        const NodeAttribute added{document_.store(attribute.name), document_.store(attribute.value),
                                  AttributeNamespace::None};
        document_.add_attribute(element, added);
        names.insert(added.name);
    }
}

}  // namespace velmora::html
