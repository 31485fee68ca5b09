#include "engine/list_document.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <stdexcept>

#include "common/report.h"
#include "platform/file.h"
#include "platform/text.h"

namespace trovan {
namespace {

using Node = ListDocument::Node;

constexpr int kMaxEntityDepth = 16;

// What entity references may add to the texts read, in bytes.
constexpr std::size_t kExpansionLimit = std::size_t{8} * 1024 * 1024;

// Without XML_PARSE_NOENT and XML_PARSE_DTDLOAD, the parser opens nothing that a document names.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

std::string_view View(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

bool IsElement(Node node) { return node->type == XML_ELEMENT_NODE; }

bool IsReference(Node node) { return node != nullptr && node->type == XML_ENTITY_REF_NODE; }

bool HasPrefix(Node element) { return element->ns != nullptr && element->ns->prefix != nullptr; }

bool IsNamed(Node node, std::string_view name) {
    return IsElement(node) && !HasPrefix(node) && View(node->name) == name;
}

// White space that only lays the document out.
bool IsLayout(Node node) {
    return node->type == XML_TEXT_NODE && IsElement(node->parent) && xmlIsBlankNode(node) != 0;
}

bool HasText(Node node) {
    return node->type != XML_COMMENT_NODE && node->type != XML_PI_NODE && !IsLayout(node);
}

// Those of a node and its following siblings that pass the test.
std::vector<Node> Walk(Node first, bool (*wanted)(Node)) {
    std::vector<Node> nodes;
    for (Node node = first; node != nullptr; node = node->next) {
        if (wanted(node)) nodes.push_back(node);
    }
    return nodes;
}

// Whether the XML declaration names our narrow code page, which not every build of the parser can read.
bool DeclaresCodePage936(std::string_view bytes) {
    if (!bytes.starts_with("<?xml")) return false;
    const std::string declaration = platform::FoldCase(bytes.substr(0, bytes.find('>')));
    return declaration.find("GBK") != std::string::npos || declaration.find("GB2312") != std::string::npos;
}

// What the parser's callbacks share.
struct Source {
    std::string_view rest;
    std::size_t expanded = 0;
    bool refused = false;
};

Source& SourceOf(void* parser) {
    return *static_cast<Source*>(static_cast<xmlParserCtxt*>(parser)->_private);
}

// Feeds the parser piece by piece. Given the whole at once, it would refuse more than 10 MB.
int ReadPiece(void* context, char* buffer, int size) {
    auto& source = *static_cast<Source*>(context);
    const std::size_t count = source.refused ? 0 : source.rest.copy(buffer, size);
    source.rest.remove_prefix(count);
    return static_cast<int>(count);
}

void Halt(void* parser) {
    SourceOf(parser).refused = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(parser));
}

// Leaves a DTD nothing but entities of plain text. The parser expands parameter entities and copies
// attribute defaults without a bound, and the elements that an entity stands for would be passed over.
void Restrict(xmlSAXHandler& sax) {
    sax.entityDecl = [](void* parser, const xmlChar* name, int type, const xmlChar* publicId,
                        const xmlChar* systemId, xmlChar* text) {
        const bool isParameter =
            type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY;
        if (isParameter || View(text).find('<') != std::string_view::npos) return Halt(parser);
        xmlSAX2EntityDecl(parser, name, type, publicId, systemId, text);
    };
    sax.attributeDecl = [](void* parser, const xmlChar* element, const xmlChar* name, int type, int presence,
                           const xmlChar* byDefault, xmlEnumeration* values) {
        xmlSAX2AttributeDecl(parser, element, name, type, presence, byDefault, values);  // it owns `values`
        if (byDefault != nullptr) Halt(parser);
    };
    sax.getEntity = [](void* parser, const xmlChar* name) -> xmlEntity* {
        xmlEntity* const entity = xmlSAX2GetEntity(parser, name);
        if (entity == nullptr) return nullptr;
        // The parser expands each entity once to check it, and with it those that it names.
        std::size_t& expanded = SourceOf(parser).expanded;
        if (static_cast<xmlParserCtxt*>(parser)->depth > 0) expanded += entity->length;
        if (entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY || expanded > kExpansionLimit) Halt(parser);
        return entity;
    };
    // After a fatal error the parser would read on without the callbacks above. After the other two it still
    // hands over a document, with parts missing.
    sax.serror = [](void* parser, auto* error) {
        if (error->level == XML_ERR_FATAL || error->code == XML_ERR_NO_MEMORY ||
            error->code == XML_WAR_UNDECLARED_ENTITY) {
            SourceOf(parser).refused = true;
        }
    };
}

std::nullopt_t Refuse(const char* message) {
    Report(Level::Error, "%s", message);
    return std::nullopt;
}

}  // namespace

void ListDocument::Free::operator()(xmlDoc* document) const { xmlFreeDoc(document); }

void ListDocument::InitParser() { xmlInitParser(); }

std::optional<ListDocument> ListDocument::FromText(std::string_view text) {
    return Parse(platform::ToUtf8(text.substr(0, text.find('\0'))), kParseOptions | XML_PARSE_IGNORE_ENC);
}

std::optional<ListDocument> ListDocument::FromFile(const std::string& path) {
    std::string bytes;
    if (platform::ReadWhole(path, bytes)) return Refuse(msg::kXmlUnreadable);
    return DeclaresCodePage936(bytes) ? FromText(bytes) : Parse(bytes, kParseOptions);
}

std::optional<ListDocument> ListDocument::Parse(std::string_view bytes, int options) {
    const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxt*)> parser(xmlNewParserCtxt(),
                                                                          xmlFreeParserCtxt);
    if (!parser) return Refuse(msg::kXmlCreateFailed);

    Source source{bytes};
    parser->_private = &source;
    Restrict(*parser->sax);
    ListDocument list;
    list.m_document.reset(
        xmlCtxtReadIO(parser.get(), ReadPiece, nullptr, &source, nullptr, nullptr, options));
    if (!list.m_document || source.refused) return Refuse(msg::kXmlUnreadable);
    if (list.Select("files", "file") == nullptr) return Refuse(msg::kXmlHasNoFiles);
    return list;
}

// The first "list/<child>", or the first "list/<child>/<grandchild>".
Node ListDocument::Select(std::string_view child, std::string_view grandchild) const {
    Node root = xmlDocGetRootElement(m_document.get());
    if (root == nullptr || !IsNamed(root, "list")) return nullptr;
    for (Node outer = root->children; outer != nullptr; outer = outer->next) {
        if (!IsNamed(outer, child)) continue;
        if (grandchild.empty()) return outer;
        for (Node inner = outer->children; inner != nullptr; inner = inner->next) {
            if (IsNamed(inner, grandchild)) return inner;
        }
    }
    return nullptr;
}

std::vector<Node> ListDocument::Files() const { return Walk(Select("files", "file"), IsElement); }

std::vector<Node> ListDocument::Commands(std::string_view parent) const {
    return Walk(Select(parent, "cmd"), HasText);
}

std::optional<std::vector<Node>> ListDocument::Settings() const {
    Node servers = Select("servers");
    if (servers == nullptr) return std::nullopt;
    return Walk(servers->children, IsElement);
}

std::string ListDocument::Name(Node element) {
    const std::string prefix = HasPrefix(element) ? std::string(View(element->ns->prefix)) + ':' : "";
    return platform::FromUtf8(prefix + std::string(View(element->name)));
}

std::string ListDocument::Text(Node node) {
    std::string text;
    AppendText(node, 0, text);
    return platform::FromUtf8(text);
}

std::optional<std::string> ListDocument::Attribute(Node element, const char* name) {
    const xmlAttr* const attribute = xmlHasNsProp(element, Xml(name), nullptr);
    if (attribute == nullptr) return std::nullopt;
    std::string text;
    for (Node part = attribute->children; part != nullptr; part = part->next) AppendText(part, 0, text);
    return platform::FromUtf8(text);
}

void ListDocument::CountExpansion(std::size_t bytes) {
    m_expanded += bytes;
    if (m_expanded > kExpansionLimit) throw std::length_error("the document expands too far");
}

// libxml2's own functions for this would expand entities without a limit.
void ListDocument::AppendText(Node node, int entityDepth, std::string& text) {
    const bool isText = node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
    const std::string_view content = isText ? View(node->content) : "";
    if (entityDepth > kMaxEntityDepth) throw std::length_error("entities nested too deeply");
    if (entityDepth > 0) CountExpansion(content.size() + 1);
    if (!IsLayout(node) || IsReference(node->prev) || IsReference(node->next)) text += content;

    Node children = IsElement(node) ? node->children : nullptr;
    if (IsReference(node)) {
        // A text with a hole in it could be another path or another command.
        const xmlEntity* const entity = xmlGetDocEntity(m_document.get(), node->name);
        if (entity == nullptr || (entity->children == nullptr && entity->length > 0)) {
            throw std::runtime_error("entity without its text");
        }
        children = entity->children;
        ++entityDepth;
    }
    for (Node child = children; child != nullptr; child = child->next) AppendText(child, entityDepth, text);
}

void ListDocument::RemoveAttribute(Node element, const char* name) { xmlUnsetProp(element, Xml(name)); }

void ListDocument::RemoveSettings() {
    if (Node servers = Select("servers")) xmlNodeSetContent(servers, nullptr);
}

std::string ListDocument::Serialise() const {
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(m_document.get(), &bytes, &size, "UTF-8");
    const std::unique_ptr<xmlChar, xmlFreeFunc> owner(bytes, xmlFree);
    if (!owner || size <= 0) throw std::bad_alloc();
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

}  // namespace trovan
