// Rules become lines, not functions: BEGIN actions, the per-record rules in
// source order (the body of main's record loop) and END actions.
#include "codegen/c/analysis/c_analysis.hpp"
#include "codegen/c/analysis/c_native.hpp"
#include "codegen/c/c_names.hpp"
#include "codegen/c/cemit_error.hpp"
#include "codegen/c/cemit_state.hpp"
#include "codegen/c/expr/c_expr.hpp"
#include "codegen/c/program/c_decls.hpp"
#include "codegen/c/program/c_skeleton.hpp"
#include "codegen/c/stmt/c_dispatch.hpp"
#include "runtime/system/capability.hpp"

namespace ombrix {

namespace {

// A rule's struct locals used only by field are C variables of a block of
// their own around the action: locals of main, set by the lets each time
// the action runs, so a record costs no struct.
void emitRuleAction(const Node* action, const LowerCtx& cx) {
  CEmitState& st = cemitState();
  StateRestore structs(st.structLocals, scalarReplacedStructs(action, "", cx.localSlots));
  if (st.structLocals.empty()) return emitActionStmts(action, cx);
  cx.line("{");
  LowerCtx inner = cx.deeper();
  std::string decls = cgenScalarStructDecls(inner.localSlots);
  for (size_t at = 0; at < decls.size();) {
    size_t end = decls.find('\n', at);
    size_t from = decls.find_first_not_of(' ', at);
    inner.line(decls.substr(from, end - from));
    at = end + 1;
  }
  emitActionStmts(action, inner);
  cx.line("}");
}

}  // namespace

// a names the rule's flag (set between the two patterns), r the flag of
// the current record.
void emitRangeRuleLines(const Node* rule, LowerCtx cx, const std::string& a, const std::string& r) {
  const Node* pat = rule->rulePattern().get();
  CLines& m = *cx.lines;
  std::string from = cbool(pat->prFrom().get(), cx);
  m.push_back("    {");
  m.push_back("      int " + r + " = 0;");
  m.push_back("      if (!" + a + ") {");
  m.push_back("        if (" + from + ") {");
  m.push_back("          " + r + " = 1;");
  m.push_back("          if (" + cbool(pat->prTo().get(), cx) + ") {");
  m.push_back("            " + a + " = 0;");
  m.push_back("          } else {");
  m.push_back("            " + a + " = 1;");
  m.push_back("          }");
  m.push_back("        }");
  m.push_back("      } else {");
  m.push_back("        " + r + " = 1;");
  m.push_back("        if (" + cbool(pat->prTo().get(), cx) + ") {");
  m.push_back("          " + a + " = 0;");
  m.push_back("        }");
  m.push_back("      }");
  m.push_back("      if (" + r + ") {");
  if (rule->ruleAction())
    emitRuleAction(rule->ruleAction().get(), cx);
  else
    m.push_back("        ombrix_print_record();");
  m.push_back("      }");
  m.push_back("    }");
}

LowerCtx ruleCtx(CEmitCtx& ctx, CLines& out, int indent, uint8_t section) {
  LowerCtx cx;
  cx.lines = &out;
  cx.indent.assign(static_cast<size_t>(indent), ' ');
  cx.bodyCtx = section;
  cx.afterRecordRead = section == bcRecord;
  cx.tempCounter = &ctx.ruleTempCounter;
  cx.varSlots = &ctx.varSlots;
  cx.arrSlots = &ctx.arrSlots;
  cx.nextLocalSlot = &ctx.ruleNextLocalSlot;
  cx.userFuncDefs = &ctx.userFuncDefs;
  cx.analysis = &ctx.analysis;
  return cx;
}

namespace {

// The record loop runs in main on the main thread only, after the runtime
// started: its regex literals' ids are looked up once, not per record.
LowerCtx mainRuleCtx(CEmitCtx& ctx, int indent) {
  LowerCtx cx = ruleCtx(ctx, ctx.mainLines, indent, bcRecord);
  cx.regexHoists = &ctx.ruleRegexLits;
  return cx;
}

void cgenEmitRangeRule(CEmitCtx& ctx, const Node* rule) {
  ctx.hasMainRules = true;
  std::string n = std::to_string(ctx.rangeRuleCount++);
  emitRangeRuleLines(rule, mainRuleCtx(ctx, 8), "_awk_range_active_" + n, "_awk_range_run_" + n);
}

// A module's BEGIN or END code runs under the module's grant; a jump out
// of it (exit, next) drops the grant where it lands.
void emitPhaseAction(const Node* rule, const LowerCtx& cx) {
  if (!rule->ruleCapabilityScoped()) return emitRuleAction(rule->ruleAction().get(), cx);
  cx.line("ombrix_cap_push(" + cgenCapSet(rule->ruleCapabilities()) + ");");
  emitRuleAction(rule->ruleAction().get(), cx);
  cx.line("ombrix_cap_pop();");
}

// Under OMBRIX_TRACE every BEGIN and END rule says so as it starts, with
// or without an action.
void traceRuleLine(CEmitCtx& ctx, CLines& lines, const Node* rule, const char* kind) {
  if (!ctx.traceProbes || ctx.reactor) return;
  const std::string& f = rule->srcFile.empty() ? std::string("<input>") : rule->srcFile;
  lines.push_back(std::string("  ombrix_trace_rule_fire(\"") + kind + "\", (long)ombrix_nr(), " +
                  cStrLit(f) + ", " + std::to_string(rule->line) + ");");
}

// An action of `{ print }` alone, which prints what a rule without one
// prints.
bool printsRecordOnly(const Node* action) {
  if (!action) return true;
  if (action->kind() != nkBlock || action->blkArena() || action->blkHasLet() ||
      action->blkStmts().size() != 1)
    return false;
  const Node* s = action->blkStmts()[0].get();
  return s && s->kind() == nkPrint && s->prArgs().empty() && s->prRedirect() == rkNone;
}

void cgenEmitRule(CEmitCtx& ctx, const Node* rule) {
  const Node* pat = rule->rulePattern().get();
  const Node* action = rule->ruleAction().get();
  if (!pat) throw CEmitUnsupported("nil rule pattern");
  switch (pat->kind()) {
    case nkPatBegin: {
      traceRuleLine(ctx, ctx.beginLines, rule, "BEGIN");
      if (action) emitPhaseAction(rule, ruleCtx(ctx, ctx.beginLines, 2, bcBegin));
      return;
    }
    case nkPatEnd:
      ctx.hasMainRules = true;
      traceRuleLine(ctx, ctx.endLines, rule, "END");
      if (!action)
        ctx.endLines.push_back("  ombrix_print_record();");
      else
        emitPhaseAction(rule, ruleCtx(ctx, ctx.endLines, 2, bcEnd));
      return;
    case nkPatSignal:
      // Their actions run from awk_check_signals; a reactor unit has no
      // dispatcher.
      if (cemitState().hasSignalRules) return;
      throw CEmitUnsupported("signal handler patterns are not valid in a :>use library");
    case nkPatAlways:
      ctx.hasMainRules = true;
      ++ctx.recordRuleCount;
      if (printsRecordOnly(action)) ctx.copyRecordRule = true;
      if (!action)
        ctx.mainLines.push_back("    ombrix_print_record();");
      else
        emitRuleAction(action, mainRuleCtx(ctx, 4));
      return;
    case nkPatExpr:
    case nkRegex: {
      ctx.hasMainRules = true;
      ++ctx.recordRuleCount;
      LowerCtx cx = mainRuleCtx(ctx, 6);
      const Node* test = pat->kind() == nkRegex ? pat : pat->peExpr().get();
      std::string c = cbool(test, cx);
      // The test of a hoisted literal: ombrix_re_matches_record(__awk_re_N).
      constexpr std::string_view kTest = "ombrix_re_matches_record(";
      if (test && test->kind() == nkRegex && c.starts_with(kTest) &&
          c.compare(kTest.size(), 9, "__awk_re_") == 0 && c.find(')') == c.size() - 1) {
        ctx.filterRegexId = c.substr(kTest.size(), c.size() - 1 - kTest.size());
        ctx.filterTestLine = ctx.mainLines.size();
      }
      ctx.mainLines.push_back("    if (" + c + ") {");
      if (!action)
        ctx.mainLines.push_back("      ombrix_print_record();");
      else
        emitRuleAction(action, cx);
      ctx.mainLines.push_back("    }");
      return;
    }
    case nkPatRange:
      ++ctx.recordRuleCount;
      cgenEmitRangeRule(ctx, rule);
      return;
    default:
      throw CEmitUnsupported("unsupported pattern kind: " + std::string(nodeKindName(pat->kind())));
  }
}

}  // namespace

void cgenEmitRules(CEmitCtx& ctx) {
  CEmitState& st = cemitState();
  // A signal rule runs between records: the program reads its input, as
  // interpreted, even when no rule but BEGIN tests a record.
  if (st.hasSignalRules) ctx.hasMainRules = true;
  RuleSectionRaw raw = ruleSectionRawSets(ctx);
  ctx.ruleHoistDecls = raw.decls;
  StateRestore reads(st.bodyRawReads, raw.reads);
  StateRestore writes(st.bodyRawWrites, raw.writes);
  planRecordPromotions(ctx);
  for (const NodeRef& it : ctx.program->items()) {
    if (!it) continue;
    switch (it->kind()) {
      case nkFunctionDef:
      case nkExternDef:
      case nkMacroDnl:
      case nkMacroPragma:
      case nkStructDef:
      case nkEnumDef:
      case nkTraitDef:
      case nkImplDef:
      case nkNamespaceActor:
        continue;
      case nkRule: {
        // The record rules see the globals the loop holds in C doubles.
        const Node* pat = it->rulePattern().get();
        const bool record = pat && (pat->kind() == nkPatAlways || pat->kind() == nkPatExpr ||
                                    pat->kind() == nkRegex || pat->kind() == nkPatRange);
        StateRestore held(st.recordPromotedActive, record ? st.recordPromoted : NameSet{});
        cgenEmitRule(ctx, it.get());
        continue;
      }
      default:
        throw CEmitUnsupported("unsupported program item kind: " +
                               std::string(nodeKindName(it->kind())));
    }
  }
}

}  // namespace ombrix
