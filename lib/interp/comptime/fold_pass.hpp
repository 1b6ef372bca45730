// The compile-time fold over a whole parsed program: `comptime` forms become
// literals, `when` items keep their chosen branch, macro definitions go and
// macro invocations become the trees their macros return. Later stages see
// an ordinary program.
#pragma once

#include <string_view>

#include "frontend/parse/when_choices.hpp"
#include "interp/comptime/comptime.hpp"

namespace ombrix {

// Folds the program in place. Raises ComptimeError; other errors of `when`
// conditions pass through.
void comptimeFold(Node* program, Dialect dialect, const FragmentPolicy& policy = {});

// Decides, before the trait checks, each top-level `when` whose branches
// declare traits or impls, splicing in the taken branch: those checks see
// every declaration they are given, and only one branch may exist.
// Conditions see the program's other declarations. Raises as comptimeFold.
void resolveDeclaringWhens(Node* program, Dialect dialect, const FragmentPolicy& policy = {});

// Decides each `when` a branch of which declares a struct or an enum, of the
// program's files and in function bodies and actions too, in the taken
// branches only, for the program's second parse. The program is the first
// parse's, conditions see its other declarations. Raises as comptimeFold.
WhenChoices decideTypeDeclaringWhens(Node* program, Dialect dialect,
                                     const FragmentPolicy& policy = {});

// Whether anything under node is a compile-time form (a cheap test that lets
// a program without any skip the pass).
bool hasCompileTimeForms(Node* node);

// The invocation a statement stands for: the node itself, or an expression
// statement's expression, when it is an nkMacroInvoke; nil otherwise.
Node* macroInvokeOf(Node* stmt);

}  // namespace ombrix
