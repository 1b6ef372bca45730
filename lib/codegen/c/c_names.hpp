// How emitted C names slots and native variables, and how it writes
// constants exactly: every C emitter routine goes through these.
#pragma once

#include <string>
#include <string_view>

#include "codegen/c/lower_ctx.hpp"

namespace ombrix {

// "ombrix_v_local(slot)" for a local, else "ombrix_v_slot(slot)".
std::string vhSlotExpr(std::string_view name, const SlotMap& varSlots, const SlotMap& localSlots);
// Every byte other than an ASCII letter, digit or "_" becomes "_".
std::string sanitizeCName(std::string_view name);
// "awk_ld_" + slot + "_" + sanitized name.
std::string nativeLocalCName(std::string_view name, const SlotMap& localSlots);
// "awk_gd_" + slot + "_" + sanitized name: the C variable itself.
std::string nativeGlobalVarName(std::string_view name, const SlotMap& varSlots);
// The C variable as uses name it: loaded from the slot first for a global
// whose slot a reference parameter may store into meanwhile.
std::string nativeGlobalCName(std::string_view name, const SlotMap& varSlots);
// "awk_ls_" + slot (0 when none) + "_" + local + "_" + field, both sanitized.
std::string scalarFieldCName(std::string_view local, std::string_view field,
                             const SlotMap& localSlots);
// cIntLiteral of an integer literal, else emitIntCtx: a long long operand.
std::string emitIntOperand(const Node* e, LowerCtx& cx);
// The key of an integer-keyed dictionary as the interpreter takes it: the
// number of the key (a double) truncated and saturated, so that keys past
// 2^53 name the entry their double names.
std::string emitDictIntKey(const Node* e, LowerCtx& cx);

// A C double expression equal to x bit for bit (one NaN form).
std::string cDoubleLit(double x);
// A C string literal with exactly the bytes of s (no trigraph reaches C).
std::string cStrLit(std::string_view s);
// An integer literal (or its negation) as a C long long literal; "" when
// the node is not one or its value has no exact long long form.
std::string cIntLiteral(const Node* node);
// Its value: false when cIntLiteral gives "".
bool cIntLiteralValue(const Node* node, long long& value);
// A literal of digits between 2^63 and 2^64 - 1 read in an integer context:
// the interpreter holds it as its 64-bit two's complement bit pattern (a
// sign in front negates that pattern).
bool cIntPatternLiteralValue(const Node* node, long long& value);
// The C literal of one 64-bit value ("(-9223372036854775807LL - 1)" for the
// minimum, which has no literal of its own).
std::string cLongLit(int64_t v);
bool isZeroLiteral(const Node* node);

// The bytes of s from index first to index last, both included; empty when
// last comes before first. Indices past the end are cut to it.
std::string strSlice(std::string_view s, size_t first, size_t last);

}  // namespace ombrix
