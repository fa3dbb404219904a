// The parsed program: statements and expressions, each with its place in
// the source for error messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source_error.h"

namespace basic {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  enum class Kind {
    Integer,  // literal
    Double,
    String,
    Boolean,
    Nil,
    Name,    // a variable, a global method or a built-in, by `name`
    Member,  // `target`.`name`
    Call,    // `target`(args): target is a Name or a Member
    New,     // New `name` [(args)]
    Unary,   // `op` target: "-" or "not"
    Binary,  // target `op` right
    IsNil,   // target Is Nil
  };
  Kind kind;
  Location at;
  std::string name;  // Name, Member, New, String literal's text; op of Unary and Binary (lower case)
  int32_t integer = 0;
  double real = 0;
  bool boolean = false;
  ExprPtr target;
  ExprPtr right;
  std::vector<ExprPtr> args;
  int depth = 1;  // of the tree below, this node included
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct Stmt {
  enum class Kind {
    Dim,     // Dim names As [New] type [= value]
    Assign,  // target = value
    Call,    // a method call standing alone: call
    Print,   // Print args
    If,      // branches, elseBlock
    For,     // For name [As type] = value To limit [Step step] body Next
  };
  Kind kind;
  Location at;
  // Dim
  std::vector<std::string> names;
  std::vector<Location> nameAt;
  std::string typeName;
  Location typeAt;
  bool isNew = false;
  std::vector<ExprPtr> newArgs;
  // Dim (initial value), Assign, For (start)
  ExprPtr value;
  // Assign: a Name or Member; Call: a Name, Member or Call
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
  // For (name in names[0], optional type in typeName)
  ExprPtr limit;
  ExprPtr step;
  Block body;
};

struct Program {
  Block statements;
};

}  // namespace basic
