// Array value eligibility: which scalars, array element values and function
// results may live as plain native numbers. Everything starts eligible and
// each construct that could observe a string form or an uninitialised value
// takes eligibility away with a reason; the verdicts land in the record.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace ombrix {

struct Node;
struct AnalysisResult;

// Decides numericEligible, valueNumericEligible and returnPure (with their
// reason lists), elemStrObserved, overrideGuardEligible and
// needsUninitSentinel. Runs once, or twice when a user call passes a bare
// variable (a trial run learns which parameter positions only ever receive
// initialised variables). `slotCleanReads` are the slot-clean analysis's
// proven reads when the caller has them (it costs too much to run for this
// alone); they make more reads count as present and numeric.
// OMBRIX_NODEPOOL_DEBUG dumps the parameter verdicts.
void analyzeArrayValues(Node* program, AnalysisResult& res,
                        const std::unordered_set<const Node*>& slotCleanReads = {});

// The pieces below are the analysis's own; they are declared here for the
// tests that pin them.

// Whether a user call somewhere passes a plain variable as an argument.
bool hasBareVarCallArg(const Node* program);

// The fewest arguments passed at any call of each non-built-in name.
std::unordered_map<std::string, int64_t> collectMinArgs(const Node* program);

// The reads of element 0 (a literal 0 subscript) proven to find a number the
// program stored there.
std::unordered_set<const Node*> zeroSlotCleanReads(const Node* program);

// Arithmetic over anything but strings: the value is a number, though a
// variable or element it names may still hold a string.
bool isPlainNumericExpr(const Node* e, const AnalysisResult& res);
// A number the expression computes itself (no bare variable, element read or
// user result whose representation it would inherit).
bool isPureNumericExpr(const Node* e, const AnalysisResult& res);

}  // namespace ombrix
