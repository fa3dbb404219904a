// The evaluator's Integer fast path. An expression the resolver found to be
// an Integer, or a condition over Integers, is computed without a Val by a
// function chosen once, for its operator and the forms of its operands
// (most operands are variables and literals), and kept on the tree
// (`Expr::integerCode`, `Expr::conditionCode`). These are the interpreter's
// innermost loop: each function is made for one case, so that it inlines
// the reading of its operands.
//
// M is the evaluator. It gives: `int32_t LocalInteger(int slot)`, the value
// of an Integer variable of the running frame; `int32_t EvalInt(const
// Expr&)` and `bool EvalBool(const Expr&)`, which run an operand's own
// function; `int32_t FieldInteger(const Expr&)`, a property of the object in
// a variable; `int32_t CallInteger(const Expr&)`, a call of a procedure of
// the program; and the slow ways through a value, `int32_t IntegerValue(const
// Expr&)` and `bool BooleanValue(const Expr&)`.
#pragma once

#include <cstdint>

#include "ast.h"
#include "source_error.h"

namespace basic {

template <typename M>
class IntegerCode {
 public:
  using IntegerFn = int32_t (*)(void*, const Expr&);
  using ConditionFn = bool (*)(void*, const Expr&);

  // The function for `e`, an Integer expression (or any other: it then goes
  // the slow way).
  static IntegerFn For(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Local: return &LeafCode<Form::Local>;
      case Expr::Kind::Literal: return &LeafCode<Form::Literal>;
      case Expr::Kind::Member:
        if (e.callee == Callee::Field && e.target->kind == Expr::Kind::Local) return &FieldCode;
        break;
      case Expr::Kind::Call:
        if (e.target->kind == Expr::Kind::Name && e.target->callee == Callee::Procedure) return &CallCode;
        break;
      case Expr::Kind::Unary:
        if (e.integers) return e.op == Op::Negate ? &NegateCode : &NotCode;
        break;
      case Expr::Kind::Binary: {
        if (!e.integers) break;
        Form a = FormOf(*e.target), b = FormOf(*e.right);
        switch (e.op) {
          case Op::Add: return ByForms<BinaryFn, Op::Add, IntegerFn>(a, b);
          case Op::Subtract: return ByForms<BinaryFn, Op::Subtract, IntegerFn>(a, b);
          case Op::Multiply: return ByForms<BinaryFn, Op::Multiply, IntegerFn>(a, b);
          case Op::Mod: return ByForms<BinaryFn, Op::Mod, IntegerFn>(a, b);
          case Op::IntegerDivide: return ByForms<BinaryFn, Op::IntegerDivide, IntegerFn>(a, b);
          case Op::And: return ByForms<BinaryFn, Op::And, IntegerFn>(a, b);
          case Op::Or: return ByForms<BinaryFn, Op::Or, IntegerFn>(a, b);
          default: break;
        }
        break;
      }
      default: break;
    }
    return &ValueCode;
  }


  // The same for a condition.
  static ConditionFn ForCondition(const Expr& e) {
    if (e.kind == Expr::Kind::Binary) {
      if (e.integers) {
        Form a = FormOf(*e.target), b = FormOf(*e.right);
        switch (e.op) {
          case Op::Equal: return ByForms<CompareFn, Op::Equal, ConditionFn>(a, b);
          case Op::NotEqual: return ByForms<CompareFn, Op::NotEqual, ConditionFn>(a, b);
          case Op::Less: return ByForms<CompareFn, Op::Less, ConditionFn>(a, b);
          case Op::Greater: return ByForms<CompareFn, Op::Greater, ConditionFn>(a, b);
          case Op::LessEqual: return ByForms<CompareFn, Op::LessEqual, ConditionFn>(a, b);
          case Op::GreaterEqual: return ByForms<CompareFn, Op::GreaterEqual, ConditionFn>(a, b);
          default: break;
        }
      } else if (e.op == Op::And) {
        return &AndCode;
      } else if (e.op == Op::Or) {
        return &OrCode;
      }
    }
    if (e.kind == Expr::Kind::Unary && e.op == Op::Not && !e.integers) return &NotConditionCode;
    return &BooleanCode;
  }

 private:
  enum class Form { Local, Literal, Other };

  template <Form F>
  [[gnu::always_inline]] static int32_t Get(M& m, const Expr& e) {
    if constexpr (F == Form::Local) {
      return m.LocalInteger(e.slot);
    } else if constexpr (F == Form::Literal) {
      return e.literal.integer();
    } else {
      return m.EvalInt(e);
    }
  }

  template <Op O, Form A, Form B>
  static int32_t IntegerBinary(void* machine, const Expr& e) {
    M& m = *static_cast<M*>(machine);
    int32_t x = Get<A>(m, *e.target);
    int32_t y = Get<B>(m, *e.right);
    uint32_t a = static_cast<uint32_t>(x), b = static_cast<uint32_t>(y);
    if constexpr (O == Op::Add) return static_cast<int32_t>(a + b);
    if constexpr (O == Op::Subtract) return static_cast<int32_t>(a - b);
    if constexpr (O == Op::Multiply) return static_cast<int32_t>(a * b);
    if constexpr (O == Op::And) return static_cast<int32_t>(a & b);
    if constexpr (O == Op::Or) return static_cast<int32_t>(a | b);
    if constexpr (O == Op::Mod) {
      if (y == 0) Fail(e.at, "Mod by zero");
      return y == -1 ? 0 : x % y;
    }
    if constexpr (O == Op::IntegerDivide) {
      if (y == 0) Fail(e.at, "division by zero");
      return y == -1 ? static_cast<int32_t>(0u - a) : x / y;
    }
  }

  template <Op O, Form A, Form B>
  static bool IntegerCompare(void* machine, const Expr& e) {
    M& m = *static_cast<M*>(machine);
    int32_t x = Get<A>(m, *e.target);
    int32_t y = Get<B>(m, *e.right);
    if constexpr (O == Op::Equal) return x == y;
    if constexpr (O == Op::NotEqual) return x != y;
    if constexpr (O == Op::Less) return x < y;
    if constexpr (O == Op::Greater) return x > y;
    if constexpr (O == Op::LessEqual) return x <= y;
    if constexpr (O == Op::GreaterEqual) return x >= y;
  }

  template <Form F>
  static int32_t LeafCode(void* machine, const Expr& e) {
    return Get<F>(*static_cast<M*>(machine), e);
  }
  static int32_t NegateCode(void* machine, const Expr& e) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(static_cast<M*>(machine)->EvalInt(*e.target)));
  }
  static int32_t NotCode(void* machine, const Expr& e) {
    return static_cast<int32_t>(~static_cast<uint32_t>(static_cast<M*>(machine)->EvalInt(*e.target)));
  }
  static int32_t ValueCode(void* machine, const Expr& e) { return static_cast<M*>(machine)->IntegerValue(e); }
  static int32_t FieldCode(void* machine, const Expr& e) { return static_cast<M*>(machine)->FieldInteger(e); }
  static int32_t CallCode(void* machine, const Expr& e) { return static_cast<M*>(machine)->CallInteger(e); }

  static Form FormOf(const Expr& e) {
    if (e.kind == Expr::Kind::Local) return Form::Local;
    if (e.kind == Expr::Kind::Literal) return Form::Literal;
    return Form::Other;
  }

  // The function of each operator for each kind of its two operands.
  template <template <Op, Form, Form> class Fn, Op O, typename R>
  static R ByForms(Form a, Form b) {
    static const R table[3][3] = {
        {Fn<O, Form::Local, Form::Local>::f, Fn<O, Form::Local, Form::Literal>::f, Fn<O, Form::Local, Form::Other>::f},
        {Fn<O, Form::Literal, Form::Local>::f, Fn<O, Form::Literal, Form::Literal>::f,
         Fn<O, Form::Literal, Form::Other>::f},
        {Fn<O, Form::Other, Form::Local>::f, Fn<O, Form::Other, Form::Literal>::f, Fn<O, Form::Other, Form::Other>::f}};
    return table[static_cast<int>(a)][static_cast<int>(b)];
  }
  template <Op O, Form A, Form B>
  struct BinaryFn {
    static constexpr IntegerFn f = &IntegerBinary<O, A, B>;
  };
  template <Op O, Form A, Form B>
  struct CompareFn {
    static constexpr ConditionFn f = &IntegerCompare<O, A, B>;
  };

  static bool AndCode(void* machine, const Expr& e) {
    M& m = *static_cast<M*>(machine);
    return m.EvalBool(*e.target) && m.EvalBool(*e.right);  // short-circuit, as BASIC evaluates And and Or
  }
  static bool OrCode(void* machine, const Expr& e) {
    M& m = *static_cast<M*>(machine);
    return m.EvalBool(*e.target) || m.EvalBool(*e.right);
  }
  static bool NotConditionCode(void* machine, const Expr& e) { return !static_cast<M*>(machine)->EvalBool(*e.target); }
  static bool BooleanCode(void* machine, const Expr& e) { return static_cast<M*>(machine)->BooleanValue(e); }
};

}  // namespace basic
