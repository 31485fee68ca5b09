#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// NOLINTBEGIN(bugprone-reserved-identifier): libxml2's names
struct _xmlDoc;
struct _xmlNode;
// NOLINTEND(bugprone-reserved-identifier)

namespace trovan {

// A sync list or a replace list as an XML document. It loads no external entity and no external DTD, and of
// an internal DTD it accepts only entities of plain text. All texts that it gives are narrow. A failure after
// the loading is thrown.
class ListDocument {
public:
    using Node = _xmlNode*;

    // Call it once before any thread reads a list.
    static void InitParser();

    // Both give nothing, and report why, unless the document is well-formed and lists a file. The text is
    // narrow whatever encoding it declares, and ends at its first zero byte.
    static std::optional<ListDocument> FromText(std::string_view text);
    static std::optional<ListDocument> FromFile(const std::string& path);

    // The first "list/files/file" and the elements that follow it.
    [[nodiscard]] std::vector<Node> Files() const;

    // The first "list/<parent>/cmd" and what follows it, other than comments and processing instructions.
    [[nodiscard]] std::vector<Node> Commands(std::string_view parent) const;

    // The elements in the first "list/servers"; nothing without one.
    [[nodiscard]] std::optional<std::vector<Node>> Settings() const;

    static std::string Name(Node element);
    std::string Text(Node node);
    std::optional<std::string> Attribute(Node element, const char* name);

    static void RemoveAttribute(Node element, const char* name);
    void RemoveSettings();

    // The document in UTF-8.
    [[nodiscard]] std::string Serialise() const;

private:
    struct Free {
        void operator()(_xmlDoc* document) const;
    };

    static std::optional<ListDocument> Parse(std::string_view bytes, int options);
    [[nodiscard]] Node Select(std::string_view child, std::string_view grandchild = {}) const;
    void CountExpansion(std::size_t bytes);
    void AppendText(Node node, int entityDepth, std::string& text);

    std::unique_ptr<_xmlDoc, Free> m_document;
    std::size_t m_expanded = 0;
};

}  // namespace trovan
