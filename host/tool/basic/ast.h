// The parsed program: procedures, statements and expressions, each with its
// place in the source for error messages. Variables are resolved to slots
// of their procedure's frame while parsing, so that running a program looks
// nothing up by name in its loops.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script_value.h"
#include "source_error.h"

namespace basic {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

enum class Op : uint8_t {
  None,
  Add, Subtract, Multiply, Divide, IntegerDivide, Mod, Power, Concat,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,
  And, Or, Is,
  Negate, Not,
};

struct Expr {
  enum class Kind : uint8_t {
    Literal,  // `literal`
    Local,    // a variable: `slot` of the running frame
    Const,    // `slot` of the program's constants
    Name,     // a procedure, a global method or a built-in, by `name`
    Member,   // `target`.`name`
    Call,     // `target`(args): target is a Name or a Member
    Index,    // an array element: `target`(args[0])
    New,      // New `name` [(args)]
    Unary,    // `op` target
    Binary,   // target `op` right
    IsNil,    // target Is Nil
  };
  Kind kind;
  Op op = Op::None;
  Location at;
  int slot = -1;
  std::string name;  // Name, Member, New; the operator's text for messages
  Val literal;
  ExprPtr target;
  ExprPtr right;
  std::vector<ExprPtr> args;
  int depth = 1;  // of the tree below, this node included
  // What a Name turned out to be, found on its first use.
  mutable int resolved = -1;
  mutable int resolvedKind = 0;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

// Statements, and the slots declared directly in them: released when the
// block ends, as the variables go out of scope.
struct Block {
  std::vector<StmtPtr> statements;
  std::vector<int> slots;
};

// A type as written: `As String`, `As Counter`, `As Integer()`.
struct TypeRef {
  std::string name;
  Location at;
  bool isArray = false;
  // Found on first use.
  mutable bool resolved = false;
  mutable Type type;
};

struct Stmt {
  enum class Kind : uint8_t {
    Dim,       // Dim names As [New] type [= value]
    Assign,    // target = value
    Call,      // a method call standing alone: target
    Print,     // Print args
    If,        // branches, elseBlock
    For,       // For name [As type] = value To|DownTo limit [Step step] body Next
    ForEach,   // For Each name [As type] In value body Next
    While,     // While condition body Wend; Do [While|Until] ... Loop [While|Until]
    Select,    // Select Case value, cases, elseBlock
    Exit,      // Exit [For|While|Do|Sub|Function]: loop
    Continue,  // Continue [For|While|Do]: loop
    Return,    // Return [value]
    Try,       // Try body Catch... End Try
    Redim,     // Redim target(value)
  };
  enum class Loop : uint8_t { Any, For, While, Do, Procedure };
  Kind kind;
  Location at;
  // Dim (one entry per name), For and ForEach (one)
  struct Name {
    std::string name;
    Location at;
    int slot = -1;
    bool isArray = false;  // Dim a(...)
    ExprPtr bound;         // Dim a(bound); null for a()
  };
  std::vector<Name> names;
  TypeRef type;  // Dim, For and ForEach with As, Catch
  bool isNew = false;
  std::vector<ExprPtr> newArgs;
  // Dim (initial value), Assign, For (start), ForEach (array), While and
  // Select (tested value), Return, Redim (new upper bound)
  ExprPtr value;
  // Assign: a Local, Index or Member; Call: a Name, Member or Call; Redim: a Local
  ExprPtr target;
  // Print
  std::vector<ExprPtr> args;
  // If
  struct Branch {
    ExprPtr condition;
    Block body;
  };
  std::vector<Branch> branches;
  Block elseBlock;
  bool hasElse = false;
  // For
  ExprPtr limit;
  ExprPtr step;
  bool downTo = false;
  Block body;
  Block scope;  // the slots of the loop variable declared with As
  // While/Do: condition tested before (atTop) or after each pass; `until` ends the loop when true
  bool atTop = true;
  bool until = false;
  Loop loop = Loop::Any;  // the kind of While, and what Exit and Continue name
  // Select
  struct CaseTest {
    enum class Kind : uint8_t { Equal, Range, Compare } kind;
    Op op = Op::Equal;  // Compare: Case Is op value
    ExprPtr value;
    ExprPtr high;  // Range
    Location at;
  };
  struct Case {
    std::vector<CaseTest> tests;
    Block body;
  };
  std::vector<Case> cases;
  // Try
  struct Catch {
    Location at;
    int slot = -1;  // Catch e
    TypeRef type;   // empty: every exception
    Block body;
  };
  std::vector<Catch> catches;
};

struct Parameter {
  std::string name;
  Location at;
  bool byRef = false;
  TypeRef type;
  int slot = -1;
};

struct Procedure {
  std::string name;
  Location at;
  bool isFunction = false;
  TypeRef result;  // Function
  std::vector<Parameter> params;
  Block body;
  int slotCount = 0;
};

struct Constant {
  std::string name;
  Location at;
  TypeRef type;  // optional
  ExprPtr value;
};

struct Program {
  Block main;
  int mainSlots = 0;
  std::vector<std::unique_ptr<Procedure>> procedures;
  std::vector<Constant> constants;
};

}  // namespace basic
