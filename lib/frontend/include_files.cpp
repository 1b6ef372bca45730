// The :>inc and :>ninc directives: resolve the file, parse it as a nested
// program sharing the parse context, and bring its items, warnings,
// libraries and declaration tables back to the including parser.
#include "frontend/include_files.hpp"

#include "frontend/lexer.hpp"
#include "frontend/module_load.hpp"
#include "frontend/module_resolve.hpp"
#include "frontend/namespace_qualify.hpp"
#include "frontend/parse_stmt.hpp"

namespace ombrix {

namespace {

// Turns an include directive into the top-level items of the named file. parseIncludeDirective
// reads the tokens and hands over to includeNamespacedFile, which resolves the path, parses the
// file with a nested parser and merges its declarations into the including parser. Both parsers
// work with one ParseShared, whose in-progress and loaded sets keep a finished file from being
// parsed again and stop circular includes.
std::string positionTail(std::int64_t line, std::int64_t col) {
    return "' at line " + std::to_string(line) + ", column " + std::to_string(col);
}

}  // namespace

NodeList parseIncludeDirective(Parser& p, bool namespaced) {
    const Token& kw = currentToken(p);
    // The position is copied before the parser advances, so later errors point at the directive
    // itself rather than at the path.
    const std::int64_t line = kw.line, col = kw.col;
    const std::string directive = namespaced ? ":>ninc" : ":>inc";
    advance(p);
    std::string nsName;
    if (namespaced) {
        if (!checkAnyToken(p, {tkName, tkFuncName, tkBuiltin}))
            err(p, directive + " requires a namespace name");
        nsName = currentToken(p).text();
        if (nsName == "builtins") err(p, "invalid namespace: 'builtins' is a reserved namespace");
        advance(p);
    }
    if (!checkToken(p, tkString)) err(p, directive + " requires a quoted file path");
    const std::string path = currentToken(p).strVal();
    advance(p);
    expectDirectiveEnd(p, namespaced ? "ninc" : "inc");
    return includeNamespacedFile(p, nsName, path, line, directive, col);
}

NodeList includeNamespacedFile(Parser& p, const std::string& nsName, const std::string& path,
                               std::int64_t line, const std::string& directive,
                               std::int64_t col) {
    // The profile check also decides where the path is looked up: among the standard library
    // modules, or relative to the including file's directory.
    const bool fromStdlib = checkImportProfile(p, path, line, col);
    const std::string resolved =
        fromStdlib ? findStdlibModule(path) : resolveIncludePath(p.baseDir, path);
    if (resolved.empty())
        throw ParseError(directive + " file not found: '" + path + positionTail(line, col), line,
                         col);
    // The first include creates the shared state; it must exist before the nested parser is built,
    // so that includes at any depth see the same sets.
    if (!p.shared) p.shared = std::make_shared<ParseShared>();
    ParseShared& shared = *p.shared;
    const std::string canonical = canonicalFilePath(resolved);

    if (shared.usesLoaded.count(canonical)) {
        // Included before: its items are in the program already, but this
        // includer must know its declarations just as the first one did.
        auto tables = shared.loadedDeclTables.find(canonical);
        // No items are returned on a repeat, since a second copy would define the same functions
        // twice.
        if (tables != shared.loadedDeclTables.end()) mergeDeclTables(p, tables->second);
        return {};
    }
    if (shared.usesInProgress.count(canonical))
        throw ParseError("recursive inclusion detected: '" + path + positionTail(line, col), line,
                         col);
    shared.usesInProgress.insert(canonical);

    std::string text;
    if (!readSourceFile(resolved, text))
        throw ParseError("cannot read included file '" + resolved + positionTail(line, col), line,
                         col);
    Parser sub = newNestedParser(p, tokenize(text, p.dialect, false, resolved),
                                 directoryOf(resolved), resolved,
                                 fromStdlib || p.skipCapabilityScan);
    NodeRef program = parseProgram(sub);

    p.warnings.insert(p.warnings.end(), sub.warnings.begin(), sub.warnings.end());
    // The file moves from in progress to loaded only after its whole parse, so an include of
    // itself further down still finds it in progress.
    shared.usesInProgress.erase(canonical);
    shared.usesLoaded.insert(canonical);
    DeclTables tables = captureDeclTables(sub);
    mergeDeclTables(p, tables);
    for (const auto& [name, fields] : tables.typeFields) shared.includedTypeFields[name] = fields;
    for (const auto& [name, members] : tables.enumOrdinals)
        shared.includedEnumOrdinals[name] = members;
    for (const auto& [name, members] : tables.enumMembers)
        shared.includedEnumMembers[name] = members;
    // The tables are moved away here, so every loop that reads them has to come first.
    shared.loadedDeclTables[canonical] = std::move(tables);

    NodeList items = nestedItems(sub, program);
    if (!nsName.empty()) {
        // Sibling names are collected before any body is rewritten, so a function can call one
        // defined later in the same file.
        ParserNameSet siblings;
        for (const NodeRef& item : items)
            if (item && item->kind() == nkFunctionDef) siblings.insert(item->fnName());
        const StrList nsPath{nsName};
        for (const NodeRef& item : items) {
            if (!item || item->kind() != nkFunctionDef) continue;
            item->fnNsRename() = nsPath;
            qualifyNamespaceCalls(item->fnBody().get(), nsPath, siblings);
        }
    }
    return items;
}

}  // namespace ombrix
