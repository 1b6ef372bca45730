// The sections of a C unit around the program's statements: the rules'
// three line lists, the prologue and declaration block, the initialisation
// lines, main, the user functions and their prototypes.
#pragma once

#include <string>

#include "codegen/c/cemit_ctx.hpp"
#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// beginLines, mainLines, endLines, hasMainRules, rangeRuleCount.
void cgenEmitRules(CEmitCtx& ctx);
// The lowering context of rule code at top level: the unit's slots and the
// rules' temporary counter, lines appended to out at the indent given.
LowerCtx ruleCtx(CEmitCtx& ctx, CLines& out, int indent, uint8_t section);
// The first text of the unit: banner, headers, control globals, range flags.
std::string cgenPrologue(const CEmitCtx& ctx);
// The runtime declaration block, rendered from the table ombrix_rt.h comes
// from.
std::string cgenExternBlock(const CEmitCtx& ctx);
// The block's runs, in block order; each renders its rows of that table for
// the program being emitted (the signal-rule and thread-hatch rows only when
// the program has them).
std::string cgenExternCore(bool hasStructFinals);
std::string cgenExternScalars();
std::string cgenExternArrays();
std::string cgenExternServices();
std::string cgenExternOs();
std::string cgenExternStructs();
std::string cgenExternCollections();
std::string cgenExternPaths();
std::string cgenExternText();
std::string cgenExternLength();
std::string cgenExternTasks();
// Library requirements, and everything else the runtime must know first.
std::string cgenLibRequires(const Node* program);
std::string cgenGlobalInit(const CEmitCtx& ctx);
// The registration of a declared integer global's C variable, a statement.
std::string intCellRegistration(const std::string& name, const CEmitCtx& ctx);
// ARGV and ENVIRON bound to their array slots, after ombrix_init_args and
// before ombrix_environ_init: an array parameter passed one gets the
// special array itself.
std::string cgenSpecialArrayBinds(const CEmitCtx& ctx);
// Appends main to the unit.
void cgenMain(const CEmitCtx& ctx, std::string& unit);
// The reactor unit's initialisation export, in place of main.
void cgenReactorInit(const CEmitCtx& ctx, std::string& unit);
// One user function, and its declaration head.
std::string cgenEmitFunction(CEmitCtx& ctx, const std::string& name, const Node* fn);
std::string cgenFuncSignature(const std::string& name, const Node* fn,
                              const AnalysisResult& analysis);
// Prototypes of the user functions and closures.
std::string cgenPrototypes(const CEmitCtx& ctx);

}  // namespace ombrix
