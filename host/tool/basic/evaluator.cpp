#include "evaluator.h"

#include <windows.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "builtins.h"
#include "parser.h"
#include "plugin_members.h"
#include "string_functions.h"
#include "values.h"

namespace basic {

using rbhost::ObjectKind;
using rbhost::SameName;

namespace {

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// A variable: its value and its declared type (set when its Dim runs).
struct Slot {
  Val value;
  const Type* type = nullptr;
};

// How a statement ended: normally, or by Exit, Continue or Return, which
// the enclosing loops and procedure take in turn.
enum class Flow : uint8_t { Normal, Exit, Continue, Return };

// What a Name turned out to be.
enum Resolved { kUnresolved = 0, kProcedure, kBuiltin, kPluginGlobal, kSystem, kUnknown };

// Stack left for the plug-ins and the deepest single statement when a
// procedure call is refused.
constexpr uintptr_t kStackReserve = 512 * 1024;

const Type kErrorType = [] {
  Type t;
  t.kind = Val::Kind::Error;
  return t;
}();

bool SameType(const Type& a, const Type& b) {
  if (a.kind != b.kind || a.isArray != b.isArray) return false;
  return a.kind != Val::Kind::Object || SameName(a.className, b.className);
}

}  // namespace

struct Evaluator::State {
  State(rbhost::Host& h, std::function<void(const std::string&)> p) : host(h), print(std::move(p)), members(h) {
    MEMORY_BASIC_INFORMATION stack;
    VirtualQuery(&stack, &stack, sizeof stack);
    stackLimit = reinterpret_cast<uintptr_t>(stack.AllocationBase) + kStackReserve;
  }

  rbhost::Host& host;
  std::function<void(const std::string&)> print;
  PluginMembers members;
  const Program* program = nullptr;
  std::vector<Val> constants;
  Slot* frame = nullptr;
  const Procedure* procedure = nullptr;  // running, or null for the main program
  uintptr_t stackLimit = 0;
  Stmt::Loop pendingLoop = Stmt::Loop::Any;  // what an Exit or Continue in flight names
  Val returned;

  // ------------------------------------------------------------ types

  const Type& TypeOf(const TypeRef& ref) {
    if (ref.resolved) return ref.type;
    Type t;
    switch (rbhost::BasicTypeOf(ref.name)) {
      case BasicType::Integer: t.kind = Val::Kind::Integer; break;
      case BasicType::Double: t.kind = Val::Kind::Double; break;
      case BasicType::Boolean: t.kind = Val::Kind::Boolean; break;
      case BasicType::String: t.kind = Val::Kind::String; break;
      default:
        if (!IsKnownObjectType(host, ref.name)) Fail(ref.at, "unknown type " + ref.name);
        t.kind = Val::Kind::Object;
        t.className = ref.name;
        break;
    }
    t.isArray = ref.isArray;
    ref.type = std::move(t);
    ref.resolved = true;
    return ref.type;
  }

  [[noreturn]] void Mismatch(const Val& v, const Type& t, const std::string& what, Location at) {
    std::string hint;
    if (t.kind == Val::Kind::String && !t.isArray && v.IsNumber()) hint = " (Str() makes text of a number)";
    if ((t.kind == Val::Kind::Integer || t.kind == Val::Kind::Double) && !t.isArray && v.kind() == Val::Kind::String)
      hint = " (Val() reads a number from text)";
    std::string message = "cannot assign " + WithArticle(TypeNameOf(host, v)) + " to " + what + ", which is " +
                          WithArticle(t.Name()) + hint;
    // An object of another class is found only when the program runs.
    if (v.kind() == Val::Kind::Object && t.kind == Val::Kind::Object && !t.isArray)
      Raise(at, "TypeMismatchException", message);
    Fail(at, message);
  }

  // The value as a variable, element or property of type `t` keeps it.
  Val Convert(Val v, const Type& t, const std::string& what, Location at) {
    if (t.isArray) {
      if (v.kind() == Val::Kind::Array && SameType(v.array()->element, t.Element())) return v;
      Mismatch(v, t, what, at);
    }
    switch (t.kind) {
      case Val::Kind::Integer:
        if (v.kind() == Val::Kind::Integer) return v;
        if (v.kind() == Val::Kind::Double) {
          double d = v.real();
          if (!(d >= -2147483648.0 && d < 2147483648.0)) Fail(at, NumberText(d) + " is out of the Integer range");
          return Val::Integer(static_cast<int32_t>(d));
        }
        break;
      case Val::Kind::Double:
        if (v.IsNumber()) return Val::Double(v.number());
        break;
      case Val::Kind::Object:
        if (v.kind() == Val::Kind::Object && rbhost::ObjectIsA(host, v.object(), t.className)) return v;
        break;
      default:
        if (v.kind() == t.kind) return v;
        break;
    }
    Mismatch(v, t, what, at);
  }

  void Store(Slot& slot, Val v, const std::string& name, Location at) {
    const Type& t = *slot.type;
    if (v.kind() == t.kind && !t.isArray && t.kind != Val::Kind::Object) {
      slot.value = std::move(v);
    } else {
      slot.value = Convert(std::move(v), t, name, at);
    }
  }

  // ------------------------------------------------------------ blocks

  // Releases the block's variables when it ends, as they go out of scope.
  struct ScopeEnd {
    ScopeEnd(State* s, const std::vector<int>& slots) : state(s), slots(slots) {}
    ~ScopeEnd() {
      for (int slot : slots) state->frame[slot].value = Val();
    }
    State* state;
    const std::vector<int>& slots;
  };

  Flow Exec(const Block& block) {
    if (block.slots.empty()) return ExecStatements(block);
    ScopeEnd end(this, block.slots);
    return ExecStatements(block);
  }

  Flow ExecStatements(const Block& block) {
    for (const auto& s : block.statements) {
      Flow f = Exec(*s);
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }

  // After a loop's body: true when the loop ends here; `flow` is then what
  // the loop itself ends with.
  bool LoopEnds(Flow* flow, Stmt::Loop loop) {
    if (*flow == Flow::Normal) return false;
    if (*flow == Flow::Return) return true;
    bool mine = pendingLoop == Stmt::Loop::Any || pendingLoop == loop;
    if (!mine) return true;
    if (*flow == Flow::Continue) {
      *flow = Flow::Normal;
      return false;
    }
    *flow = Flow::Normal;
    return true;
  }

  Flow Exec(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Kind::Assign: ExecAssign(s); return Flow::Normal;
      case Stmt::Kind::If:
        for (const auto& b : s.branches) {
          if (Condition(*b.condition, "If")) return Exec(b.body);
        }
        return s.hasElse ? Exec(s.elseBlock) : Flow::Normal;
      case Stmt::Kind::For: return ExecFor(s);
      case Stmt::Kind::Call: {
        const Expr& e = *s.target;
        if (e.kind == Expr::Kind::Call) {
          Call(*e.target, &e.args, false);
        } else {
          // `sh.Close`, `Beep`: a call without arguments.
          Call(e, nullptr, false);
        }
        return Flow::Normal;
      }
      case Stmt::Kind::Dim: ExecDim(s); return Flow::Normal;
      case Stmt::Kind::Print: ExecPrint(s); return Flow::Normal;
      case Stmt::Kind::ForEach: return ExecForEach(s);
      case Stmt::Kind::While: return ExecWhile(s);
      case Stmt::Kind::Select: return ExecSelect(s);
      case Stmt::Kind::Exit:
      case Stmt::Kind::Continue:
        pendingLoop = s.loop;
        return s.kind == Stmt::Kind::Exit ? Flow::Exit : Flow::Continue;
      case Stmt::Kind::Return:
        if (s.value) returned = Convert(Eval(*s.value), TypeOf(procedure->result), "the result of " + procedure->name, s.value->at);
        return Flow::Return;
      case Stmt::Kind::Try: return ExecTry(s);
      case Stmt::Kind::Redim: ExecRedim(s); return Flow::Normal;
    }
    return Flow::Normal;
  }

  Val NewArray(const Type& element, const Expr* bound) {
    auto* a = new ArrayRep;
    Val array = Val::Array(a);
    a->element = element;
    if (bound) Resize(a, Eval(*bound), bound->at);
    return array;
  }

  void Resize(ArrayRep* a, const Val& bound, Location at) {
    if (bound.kind() != Val::Kind::Integer)
      Fail(at, "an array's bound must be an Integer, not " + WithArticle(TypeNameOf(host, bound)));
    int32_t ubound = bound.integer();
    if (ubound < -1 || ubound >= static_cast<int32_t>(kMaxElements))
      Fail(at, "an array's bound is from -1 to " + std::to_string(kMaxElements - 1) + ", not " + std::to_string(ubound));
    a->items.resize(static_cast<size_t>(ubound + 1), DefaultOf(a->element));
  }

  void ExecDim(const Stmt& s) {
    const Type& type = TypeOf(s.type);
    for (const auto& n : s.names) {
      Slot& slot = frame[n.slot];
      // Dim a(10) As Integer: the slot's type is the array's.
      const Type* t = &type;
      if (n.isArray && !type.isArray) t = &ArrayTypeOf(s.type);
      Val v;
      if (s.isNew) {
        v = NewObject(s.type.name, s.newArgs, s.type.at);
      } else if (s.value) {
        v = Convert(Eval(*s.value), *t, n.name, s.value->at);
      } else if (t->isArray) {
        v = NewArray(t->Element(), n.bound.get());
      } else {
        v = DefaultOf(*t);
      }
      slot.type = t;
      slot.value = std::move(v);
    }
  }

  // The array type of the elements a TypeRef names, kept beside it.
  const Type& ArrayTypeOf(const TypeRef& ref) {
    auto it = arrayTypes.find(&ref);
    if (it != arrayTypes.end()) return it->second;
    Type t = TypeOf(ref);
    t.isArray = true;
    return arrayTypes.emplace(&ref, std::move(t)).first->second;
  }
  std::map<const TypeRef*, Type> arrayTypes;

  void ExecRedim(const Stmt& s) {
    Slot& slot = frame[s.target->slot];
    if (slot.value.kind() != Val::Kind::Array) Fail(s.target->at, s.target->name + " is not an array");
    Resize(slot.value.array(), Eval(*s.value), s.value->at);
  }

  void ExecAssign(const Stmt& s) {
    const Expr& target = *s.target;
    switch (target.kind) {
      case Expr::Kind::Local: {
        Slot& slot = frame[target.slot];
        Store(slot, Eval(*s.value), target.name, s.value->at);
        return;
      }
      case Expr::Kind::Index: {
        Val array = Eval(*target.target);
        int32_t index = IndexOf(target, array);
        Val v = Eval(*s.value);
        ArrayRep* a = array.array();
        CheckIndex(target, a, index);  // the value may have resized it
        a->items[static_cast<size_t>(index)] = Convert(std::move(v), a->element, "an element", s.value->at);
        return;
      }
      case Expr::Kind::Member: {
        Val object = Eval(*target.target);
        Val v = Eval(*s.value);
        SetMember(object, target.name, v, target.at, s.value->at);
        return;
      }
      default: {
        Resolved r = Resolve(target);
        if (r == kProcedure || r == kBuiltin || r == kPluginGlobal)
          Fail(target.at, target.name + " is a method and cannot be assigned");
        Fail(target.at, "unknown variable " + target.name + " (declare it with Dim)");
      }
    }
  }

  void ExecPrint(const Stmt& s) {
    std::string line;
    for (size_t i = 0; i < s.args.size(); ++i) {
      Val v = Eval(*s.args[i]);
      if (i) line += "\t";
      if (v.kind() == Val::Kind::String) {
        line += v.text();
        continue;
      }
      std::string text;
      if (!TextOf(v, &text))
        Fail(s.args[i]->at, "Print shows text, numbers and Booleans, not " + WithArticle(TypeNameOf(host, v)));
      line += text;
    }
    print(line);
  }

  bool Condition(const Expr& e, const char* statement) {
    Val v = Eval(e);
    if (v.kind() != Val::Kind::Boolean)
      Fail(e.at, std::string(statement) + " needs a Boolean, not " + WithArticle(TypeNameOf(host, v)));
    return v.boolean();
  }

  double Number(const Expr& e, const char* what) {
    Val v = Eval(e);
    if (!v.IsNumber()) Fail(e.at, std::string(what) + " must be a number, not " + WithArticle(TypeNameOf(host, v)));
    return v.number();
  }

  // The loop variable of For and For Each, typed.
  Slot& LoopVariable(const Stmt& s) {
    const Stmt::Name& n = s.names[0];
    Slot& var = frame[n.slot];
    if (!s.type.name.empty()) {
      var.type = &TypeOf(s.type);
      var.value = DefaultOf(*var.type);
    }
    return var;
  }

  Flow ExecFor(const Stmt& s) {
    ScopeEnd end(this, s.scope.slots);
    Slot& var = LoopVariable(s);
    const std::string& name = s.names[0].name;
    Val::Kind kind = var.type->kind;
    if (var.type->isArray || (kind != Val::Kind::Integer && kind != Val::Kind::Double)) {
      if (!s.type.name.empty())
        Fail(s.type.at, "a For variable is an Integer or a Double, not " + WithArticle(var.type->Name()));
      Fail(s.names[0].at, name + " is " + WithArticle(var.type->Name()) + "; a For variable is an Integer or a Double");
    }
    Val start = Eval(*s.value);
    if (!start.IsNumber()) Fail(s.value->at, "the start of a For must be a number, not " + WithArticle(TypeNameOf(host, start)));
    var.value = Convert(std::move(start), *var.type, name, s.value->at);
    double limit = Number(*s.limit, "the end of a For");
    double step = s.step ? Number(*s.step, "Step") : 1;
    if (s.downTo) step = -step;
    if (step == 0) Fail(s.step->at, "Step 0 would never end the loop");
    if (kind == Val::Kind::Integer) {
      if (step != std::floor(step) || std::fabs(step) > 2147483647.0)
        Fail(s.step->at, "an Integer loop takes a whole Step within the Integer range");
      // Whole-number bounds beyond the Integer range end or never end the loop as they would.
      int64_t last = limit >= 2147483647.0 ? INT32_MAX : limit <= -2147483648.0 ? INT32_MIN
                   : static_cast<int64_t>(step > 0 ? std::floor(limit) : std::ceil(limit));
      int64_t by = static_cast<int64_t>(step);
      for (;;) {
        int64_t current = var.value.integer();
        if (by > 0 ? current > last : current < last) return Flow::Normal;
        Flow f = Exec(s.body);
        if (LoopEnds(&f, Stmt::Loop::For)) return f;
        int64_t next = static_cast<int64_t>(var.value.integer()) + by;
        if (next > INT32_MAX || next < INT32_MIN) return Flow::Normal;  // past the end of the Integer range
        var.value = Val::Integer(static_cast<int32_t>(next));
      }
    }
    for (;;) {
      double current = var.value.real();
      if (step > 0 ? current > limit : current < limit) return Flow::Normal;
      Flow f = Exec(s.body);
      if (LoopEnds(&f, Stmt::Loop::For)) return f;
      var.value = Val::Double(var.value.real() + step);
    }
  }

  Flow ExecForEach(const Stmt& s) {
    ScopeEnd end(this, s.scope.slots);
    Slot& var = LoopVariable(s);
    Val array = Eval(*s.value);
    if (array.kind() != Val::Kind::Array)
      Fail(s.value->at, "For Each takes an array, not " + WithArticle(TypeNameOf(host, array)));
    const ArrayRep* a = array.array();
    for (size_t i = 0; i < a->items.size(); ++i) {
      Store(var, a->items[i], s.names[0].name, s.names[0].at);
      Flow f = Exec(s.body);
      if (LoopEnds(&f, Stmt::Loop::For)) return f;
    }
    return Flow::Normal;
  }

  Flow ExecWhile(const Stmt& s) {
    const char* what = s.loop == Stmt::Loop::While ? "While" : "Do";
    for (;;) {
      if (s.atTop && s.value && Condition(*s.value, what) == s.until) return Flow::Normal;
      Flow f = Exec(s.body);
      if (LoopEnds(&f, s.loop)) return f;
      if (!s.atTop && Condition(*s.value, "Loop") == s.until) return Flow::Normal;
    }
  }

  bool CaseMatches(const Stmt::CaseTest& t, const Val& v) {
    switch (t.kind) {
      case Stmt::CaseTest::Kind::Equal: return Compare(Op::Equal, "=", v, Eval(*t.value), t.at);
      case Stmt::CaseTest::Kind::Range:
        return Compare(Op::GreaterEqual, ">=", v, Eval(*t.value), t.at) &&
               Compare(Op::LessEqual, "<=", v, Eval(*t.high), t.at);
      case Stmt::CaseTest::Kind::Compare: return Compare(t.op, "Is", v, Eval(*t.value), t.at);
    }
    return false;
  }

  Flow ExecSelect(const Stmt& s) {
    Val v = Eval(*s.value);
    for (const auto& c : s.cases) {
      for (const auto& t : c.tests) {
        if (CaseMatches(t, v)) return Exec(c.body);
      }
    }
    return s.hasElse ? Exec(s.elseBlock) : Flow::Normal;
  }

  Flow ExecTry(const Stmt& s) {
    if (!s.hasElse) return TryCatch(s);
    Flow f;
    try {
      f = TryCatch(s);
    } catch (...) {
      Exec(s.elseBlock);  // Finally
      throw;
    }
    Stmt::Loop pending = pendingLoop;
    Flow g = Exec(s.elseBlock);
    if (g != Flow::Normal) return g;
    pendingLoop = pending;
    return f;
  }

  Flow TryCatch(const Stmt& s) {
    // Where this Try stands, to come back to when an exception is caught.
    Slot* ownFrame = frame;
    const Procedure* ownProcedure = procedure;
    try {
      return Exec(s.body);
    } catch (const ScriptException& e) {
      frame = ownFrame;
      procedure = ownProcedure;
      for (const auto& c : s.catches) {
        if (!c.type.name.empty() && !SameName(c.type.name, "RuntimeException") && !SameName(c.type.name, e.type))
          continue;
        ScopeEnd end(this, c.body.slots);
        if (c.slot >= 0) {
          frame[c.slot].type = &kErrorType;
          frame[c.slot].value = Val::Error(e.type, e.message);
        }
        return ExecStatements(c.body);
      }
      throw;
    }
  }

  // ------------------------------------------------------------ procedures

  // Where a ByRef argument's value goes back to when the call returns.
  struct Reference {
    const Expr* expr;
    Val holder;  // the array or object
    int32_t index = 0;
  };

  Val CallProcedure(const Procedure& p, const std::vector<ExprPtr>* argExprs, bool wantResult, Location at) {
    if (wantResult && !p.isFunction) Fail(at, p.name + " is a Sub and returns no value");
    size_t given = argExprs ? argExprs->size() : 0;
    if (given != p.params.size())
      Fail(at, p.name + " takes " + std::to_string(p.params.size()) + " argument" + (p.params.size() == 1 ? "" : "s") +
                   ", not " + std::to_string(given));
    char probe;
    if (reinterpret_cast<uintptr_t>(&probe) < stackLimit)
      Raise(at, "StackOverflowException", "too many procedure calls in progress");
    std::vector<Slot> callee(static_cast<size_t>(p.slotCount));
    std::vector<Reference> references;
    for (size_t i = 0; i < given; ++i) {
      const Parameter& param = p.params[i];
      const Expr& arg = *(*argExprs)[i];
      Slot& slot = callee[static_cast<size_t>(param.slot)];
      slot.type = &TypeOf(param.type);
      if (param.byRef) {
        Reference r{&arg, Val(), 0};
        if (arg.kind == Expr::Kind::Index) {
          r.holder = Eval(*arg.target);
          r.index = IndexOf(arg, r.holder);
          slot.value = Convert(r.holder.array()->items[static_cast<size_t>(r.index)], *slot.type, param.name, arg.at);
        } else if (arg.kind == Expr::Kind::Member) {
          r.holder = Eval(*arg.target);
          slot.value = Convert(Member(r.holder, arg.name, nullptr, true, arg.at), *slot.type, param.name, arg.at);
        } else if (arg.kind == Expr::Kind::Local) {
          slot.value = Convert(frame[arg.slot].value, *slot.type, param.name, arg.at);
        } else {
          Fail(arg.at, "argument " + std::to_string(i + 1) + " (" + param.name + ") of " + p.name +
                           " is ByRef: pass a variable, an array element or a property");
        }
        references.push_back(std::move(r));
      } else {
        slot.value = Convert(Eval(arg), *slot.type, param.name, arg.at);
      }
    }
    Flow f;
    {
      struct Restore {
        State* s;
        Slot* frame;
        const Procedure* procedure;
        ~Restore() {
          s->frame = frame;
          s->procedure = procedure;
        }
      } restore{this, frame, procedure};
      frame = callee.data();
      procedure = &p;
      f = Exec(p.body);
    }
    Val result;
    if (p.isFunction)
      result = f == Flow::Return && returned.kind() != Val::Kind::None ? std::move(returned) : DefaultOf(TypeOf(p.result));
    returned = Val();
    size_t r = 0;
    for (size_t i = 0; i < given; ++i) {
      const Parameter& param = p.params[i];
      if (!param.byRef) continue;
      Reference& ref = references[r++];
      Val& v = callee[static_cast<size_t>(param.slot)].value;
      const Expr& arg = *ref.expr;
      if (arg.kind == Expr::Kind::Local) {
        Store(frame[arg.slot], std::move(v), arg.name, arg.at);
      } else if (arg.kind == Expr::Kind::Index) {
        ArrayRep* a = ref.holder.array();
        CheckIndex(arg, a, ref.index);
        a->items[static_cast<size_t>(ref.index)] = Convert(std::move(v), a->element, "an element", arg.at);
      } else {
        SetMember(ref.holder, arg.name, v, arg.at, arg.at);
      }
    }
    return result;
  }

  // ------------------------------------------------------------ arrays

  [[noreturn]] void OutOfBounds(const Expr& e, const ArrayRep* a, int64_t index) {
    Raise(e.at, "OutOfBoundsException",
          "index " + std::to_string(index) + " is outside the array (Ubound " + std::to_string(static_cast<int64_t>(a->items.size()) - 1) + ")");
  }

  void CheckIndex(const Expr& e, const ArrayRep* a, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= a->items.size()) OutOfBounds(e, a, index);
  }

  // The index of an Index expression, checked against `array`.
  int32_t IndexOf(const Expr& e, const Val& array) {
    if (array.kind() != Val::Kind::Array) Fail(e.at, e.target->name + " is not an array");
    Val index = Eval(*e.args[0]);
    if (index.kind() != Val::Kind::Integer) {
      if (!index.IsNumber()) Fail(e.args[0]->at, "an array index must be an Integer, not " + WithArticle(TypeNameOf(host, index)));
      double d = index.number();
      if (!(d >= 0 && d < 2147483648.0)) OutOfBounds(e, array.array(), static_cast<int64_t>(d));
      index = Val::Integer(static_cast<int32_t>(d));
    }
    CheckIndex(e, array.array(), index.integer());
    return index.integer();
  }

  void CheckRoom(const ArrayRep* a, Location at) {
    if (a->items.size() >= kMaxElements) Fail(at, "an array holds at most " + std::to_string(kMaxElements) + " elements");
  }

  Val ArrayMember(const Val& arrayValue, const std::string& name, std::vector<Val>& args, bool wantResult, Location at) {
    ArrayRep* a = arrayValue.array();
    auto position = [&](size_t i, size_t size) {
      int32_t p = IntegerArgument(host, name, args, i, at);
      if (p < 0 || static_cast<size_t>(p) > size)
        Raise(at, "OutOfBoundsException", "index " + std::to_string(p) + " is outside the array (Ubound " +
                                              std::to_string(static_cast<int64_t>(a->items.size()) - 1) + ")");
      return static_cast<size_t>(p);
    };
    if (SameName(name, "Ubound")) {
      ExpectCount(name, args, 0, 0, at);
      return Val::Integer(static_cast<int32_t>(a->items.size()) - 1);
    }
    if (SameName(name, "IndexOf")) {
      ExpectCount(name, args, 1, 2, at);
      size_t from = args.size() == 2 ? position(1, a->items.size()) : 0;
      for (size_t i = from; i < a->items.size(); ++i) {
        const Val& item = a->items[i];
        if (item.kind() == args[0].kind() || (item.IsNumber() && args[0].IsNumber())) {
          if (Compare(Op::Equal, "=", item, args[0], at)) return Val::Integer(static_cast<int32_t>(i));
        }
      }
      return Val::Integer(-1);
    }
    if (wantResult) Fail(at, name + " does not return a value");
    if (SameName(name, "Append")) {
      ExpectCount(name, args, 1, 1, at);
      CheckRoom(a, at);
      Val v = Convert(std::move(args[0]), a->element, "an element", at);
      a->items.push_back(std::move(v));
      return Val();
    }
    if (SameName(name, "Insert")) {
      ExpectCount(name, args, 2, 2, at);
      size_t p = position(0, a->items.size());
      CheckRoom(a, at);
      Val v = Convert(std::move(args[1]), a->element, "an element", at);
      a->items.insert(a->items.begin() + static_cast<ptrdiff_t>(p), std::move(v));
      return Val();
    }
    if (SameName(name, "Remove")) {
      ExpectCount(name, args, 1, 1, at);
      size_t p = position(0, a->items.size());
      if (p == a->items.size())
        Raise(at, "OutOfBoundsException", "index " + std::to_string(p) + " is outside the array (Ubound " +
                                              std::to_string(static_cast<int64_t>(p) - 1) + ")");
      a->items.erase(a->items.begin() + static_cast<ptrdiff_t>(p));
      return Val();
    }
    Fail(at, "an array has no member " + name + " (it has Append, Insert, Remove, IndexOf and Ubound)");
  }

  // ------------------------------------------------------------ objects

  Val NewObject(const std::string& className, const std::vector<ExprPtr>& argExprs, Location at) {
    std::vector<Val> args = EvalArgs(&argExprs);
    if (SameName(className, "Window")) {
      if (!args.empty()) Fail(at, "New Window takes no arguments");
      return Val::Object(host.NewWindow(true), false);
    }
    if (SameName(className, "MemoryBlock")) {
      if (args.size() != 1) Fail(at, "New MemoryBlock takes 1 argument, the size in bytes");
      return NewMemoryBlockChecked(host, args[0], at);
    }
    if (SameName(className, "FolderItem")) Fail(at, "a FolderItem comes from GetFolderItem(path), not New");
    if (!host.FindClass(className)) Fail(at, "unknown class " + className);
    if (!args.empty()) Fail(at, "New " + className + " takes no arguments");
    return Val::Object(host.NewInstance(className), false);
  }

  // `done` is what a message says was done to Nil: "called", "read", "assigned".
  HostObject ObjectFor(const Val& v, const std::string& member, const char* done, Location at) {
    if (v.kind() != Val::Kind::Object)
      Fail(at, WithArticle(TypeNameOf(host, v)) + " has no members: cannot use " + member + " on it");
    if (!v.object()) Raise(at, "NilObjectException", member + " " + done + " on Nil");
    return v.object();
  }

  std::vector<Value> HostArgs(const std::vector<Val>& args) {
    std::vector<Value> out;
    out.reserve(args.size());
    for (const auto& a : args) out.push_back(ToHost(host, a));
    return out;
  }

  Val Invoke(const Candidate& c, HostObject self, const std::vector<Value>& args, bool wantResult, Location at) {
    if (wantResult && c.declaration->result == BasicType::None) Fail(at, c.declaration->name + " does not return a value");
    return FromHost(host, host.Invoke(c.function, *c.declaration, self, self == nullptr, args));
  }

  // Reads obj.name, or calls obj.name(args); `args` null when there are none.
  Val Member(const Val& objectValue, const std::string& name, std::vector<Val>* args, bool wantResult, Location at) {
    std::vector<Val> none;
    std::vector<Val>& given = args ? *args : none;
    if (objectValue.kind() == Val::Kind::Array) return ArrayMember(objectValue, name, given, wantResult, at);
    if (objectValue.kind() == Val::Kind::Error) {
      if (!SameName(name, "Message") || !given.empty()) Fail(at, "an exception has one member, Message");
      return Val::String(objectValue.error()->message);
    }
    HostObject self = ObjectFor(objectValue, name, args || !wantResult ? "called" : "read", at);
    ObjectKind kind = host.KindOf(self);
    if (IsHostMember(kind, name)) {
      Val v = CallHostMember(host, self, name, given, at);
      if (wantResult && v.kind() == Val::Kind::None) Fail(at, name + " does not return a value");
      return v;
    }
    if (const PropertyRecord* p = members.Property(self, name)) {
      if (!given.empty()) Fail(at, name + " is a property and takes no arguments");
      if (!wantResult) Fail(at, name + " is a property; a statement cannot only read it");
      Value v;
      std::string error;
      if (!host.TryGet(self, p->name, &v, &error)) Fail(at, error);
      return FromHost(host, v);
    }
    auto methods = members.Methods(self, name);
    if (methods.empty()) Fail(at, WithArticle(TypeNameOf(host, objectValue)) + " has no member " + name);
    std::vector<Value> hostArgs = HostArgs(given);
    return Invoke(members.Choose(methods, name, hostArgs, at), self, hostArgs, wantResult, at);
  }

  void SetMember(const Val& objectValue, const std::string& name, const Val& v, Location at, Location valueAt) {
    HostObject self = ObjectFor(objectValue, name, "assigned", at);
    if (IsHostMember(host.KindOf(self), name)) Fail(at, name + " is read-only");
    if (const PropertyRecord* p = members.Property(self, name)) {
      std::string typeName = p->typeName ? p->typeName : "";
      Type t = TypeOfDeclared(rbhost::BasicTypeOf(typeName), typeName);
      if (!p->setter) Fail(at, name + " is read-only");
      Value converted = ToHost(host, Convert(v, t, name, valueAt));
      std::string error;
      if (!host.TrySet(self, p->name, converted, &error)) Fail(at, error);
      return;
    }
    auto methods = members.Methods(self, name);
    for (const Candidate* c : methods) {
      if (!c->declaration->parameters.empty() || c->declaration->result == BasicType::None) continue;
      if (!c->method->setter) Fail(at, name + " is read-only");
      Type t = TypeOfDeclared(c->declaration->result, c->declaration->resultTypeName);
      Value converted = ToHost(host, Convert(v, t, name, valueAt));
      std::string error;
      if (!host.TrySet(self, name, converted, &error)) Fail(at, error);
      return;
    }
    if (!methods.empty()) Fail(at, name + " is a method and cannot be assigned");
    Fail(at, WithArticle(TypeNameOf(host, objectValue)) + " has no member " + name);
  }

  // What a Name is, found once: a procedure of the program, a built-in
  // function, a plug-in's global method.
  Resolved Resolve(const Expr& e) {
    if (e.resolvedKind != kUnresolved) return static_cast<Resolved>(e.resolvedKind);
    Resolved r = kUnknown;
    for (size_t i = 0; i < program->procedures.size(); ++i) {
      if (SameName(program->procedures[i]->name, e.name)) {
        e.resolved = static_cast<int>(i);
        r = kProcedure;
      }
    }
    if (r == kUnknown) {
      e.resolved = FindBuiltinFunction(e.name);
      if (e.resolved >= 0) {
        r = kBuiltin;
      } else if (!members.Globals(e.name).empty()) {
        r = kPluginGlobal;
      } else if (SameName(e.name, "System")) {
        r = kSystem;
      }
    }
    e.resolvedKind = r;
    return r;
  }

  // A name used as a value, or called; `argExprs` null without parentheses
  // or arguments.
  Val Global(const Expr& e, const std::vector<ExprPtr>* argExprs, bool wantResult, bool asStatement) {
    Resolved r = Resolve(e);
    if (r == kProcedure) return CallProcedure(*program->procedures[static_cast<size_t>(e.resolved)], argExprs, wantResult, e.at);
    std::vector<Val> args = EvalArgs(argExprs);
    switch (r) {
      case kBuiltin: return CallBuiltinFunction(host, e.resolved, args, e.at);
      case kPluginGlobal: {
        std::vector<Value> hostArgs = HostArgs(args);
        return Invoke(members.Choose(members.Globals(e.name), e.name, hostArgs, e.at), nullptr, hostArgs, wantResult, e.at);
      }
      case kSystem:
        if (argExprs || asStatement) Fail(e.at, "System is an object; use one of its members, such as System.Username");
        return Val::Object(host.SystemObject(), true);
      default: break;
    }
    Fail(e.at, std::string(argExprs || asStatement ? "unknown method " : "unknown name ") + e.name);
  }

  // ------------------------------------------------------------ expressions

  std::vector<Val> EvalArgs(const std::vector<ExprPtr>* exprs) {
    std::vector<Val> args;
    if (!exprs) return args;
    args.reserve(exprs->size());
    for (const auto& e : *exprs) args.push_back(Eval(*e));
    return args;
  }

  // Calls `target` (a Name or a Member) with `argExprs`.
  Val Call(const Expr& target, const std::vector<ExprPtr>* argExprs, bool wantResult) {
    if (target.kind == Expr::Kind::Name) return Global(target, argExprs, wantResult, !wantResult);
    if (target.kind == Expr::Kind::Member) {
      Val object = Eval(*target.target);
      std::vector<Val> args = EvalArgs(argExprs);
      return Member(object, target.name, &args, wantResult, target.at);
    }
    Fail(target.at, "only a method can be called");
  }

  Val Eval(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Local: return frame[e.slot].value;
      case Expr::Kind::Literal: return e.literal;
      case Expr::Kind::Binary: return Binary(e);
      case Expr::Kind::Const: return constants[static_cast<size_t>(e.slot)];
      case Expr::Kind::Index: {
        Val array = Eval(*e.target);
        int32_t index = IndexOf(e, array);
        return array.array()->items[static_cast<size_t>(index)];
      }
      case Expr::Kind::Name: return Global(e, nullptr, true, false);
      case Expr::Kind::Member: {
        Val object = Eval(*e.target);
        return Member(object, e.name, nullptr, true, e.at);
      }
      case Expr::Kind::Call: return Call(*e.target, &e.args, true);
      case Expr::Kind::New: return NewObject(e.name, e.args, e.at);
      case Expr::Kind::Unary: return Unary(e);
      case Expr::Kind::IsNil: {
        Val v = Eval(*e.target);
        if (v.kind() != Val::Kind::Object) Fail(e.at, "Is Nil tests an object, not " + WithArticle(TypeNameOf(host, v)));
        return Val::Boolean(v.object() == nullptr);
      }
    }
    Fail(e.at, "cannot evaluate this");
  }

  Val Unary(const Expr& e) {
    Val v = Eval(*e.target);
    if (e.op == Op::Negate) {
      if (v.kind() == Val::Kind::Integer) return Val::Integer(Wrap(-static_cast<int64_t>(v.integer())));
      if (v.kind() == Val::Kind::Double) return Val::Double(-v.real());
      Fail(e.at, "cannot negate " + WithArticle(TypeNameOf(host, v)));
    }
    if (v.kind() == Val::Kind::Boolean) return Val::Boolean(!v.boolean());
    if (v.kind() == Val::Kind::Integer) return Val::Integer(~v.integer());
    Fail(e.at, "Not takes a Boolean or an Integer, not " + WithArticle(TypeNameOf(host, v)));
  }

  [[noreturn]] void OperandError(const std::string& op, const Val& a, const Val& b, Location at) {
    bool word = std::isalpha(static_cast<unsigned char>(op[0])) != 0;
    Fail(at, "cannot apply " + (word ? op : "\"" + op + "\"") + " to " + WithArticle(TypeNameOf(host, a)) + " and " +
                 WithArticle(TypeNameOf(host, b)));
  }

  Val Concatenate(const std::string& a, const std::string& b, Location at) {
    if (a.size() + b.size() > kMaxBytes)
      Fail(at, "the string would be longer than " + std::to_string(kMaxBytes) + " bytes");
    std::string s;
    s.reserve(a.size() + b.size());
    s += a;
    s += b;
    return Val::String(std::move(s));
  }

  static bool Ordered(Op op, int order) {
    switch (op) {
      case Op::Equal: return order == 0;
      case Op::NotEqual: return order != 0;
      case Op::Less: return order < 0;
      case Op::Greater: return order > 0;
      case Op::LessEqual: return order <= 0;
      default: return order >= 0;
    }
  }

  // a op b for the comparisons, as If and Select Case see them.
  bool Compare(Op op, const std::string& text, const Val& a, const Val& b, Location at) {
    if (a.IsNumber() && b.IsNumber()) {
      double x = a.number(), y = b.number();
      if (std::isnan(x) || std::isnan(y)) return op == Op::NotEqual;
      return Ordered(op, x < y ? -1 : (x > y ? 1 : 0));
    }
    if (a.kind() == Val::Kind::String && b.kind() == Val::Kind::String) return Ordered(op, CompareText(a.text(), b.text()));
    if ((a.kind() == Val::Kind::Boolean && b.kind() == Val::Kind::Boolean) ||
        (a.kind() == Val::Kind::Object && b.kind() == Val::Kind::Object)) {
      if (op != Op::Equal && op != Op::NotEqual) OperandError(text, a, b, at);
      bool same = a.kind() == Val::Kind::Boolean ? a.boolean() == b.boolean() : a.object() == b.object();
      return op == Op::Equal ? same : !same;
    }
    OperandError(text, a, b, at);
  }

  Val Binary(const Expr& e) {
    if (e.op == Op::And || e.op == Op::Or) return Logic(e);
    Val a = Eval(*e.target);
    Val b = Eval(*e.right);
    if (a.kind() == Val::Kind::Integer && b.kind() == Val::Kind::Integer) {
      int64_t x = a.integer(), y = b.integer();
      switch (e.op) {
        case Op::Add: return Val::Integer(Wrap(x + y));
        case Op::Subtract: return Val::Integer(Wrap(x - y));
        case Op::Multiply: return Val::Integer(Wrap(x * y));
        case Op::Mod:
          if (y == 0) Fail(e.at, "Mod by zero");
          return Val::Integer(Wrap(x % y));
        case Op::IntegerDivide:
          if (y == 0) Fail(e.at, "division by zero");
          return Val::Integer(Wrap(x / y));
        case Op::Equal: return Val::Boolean(x == y);
        case Op::NotEqual: return Val::Boolean(x != y);
        case Op::Less: return Val::Boolean(x < y);
        case Op::Greater: return Val::Boolean(x > y);
        case Op::LessEqual: return Val::Boolean(x <= y);
        case Op::GreaterEqual: return Val::Boolean(x >= y);
        default: break;
      }
    }
    return BinaryOther(e, a, b);
  }

  Val Logic(const Expr& e) {
    bool isAnd = e.op == Op::And;
    Val a = Eval(*e.target);
    if (a.kind() == Val::Kind::Boolean) {
      // Short-circuit, as BASIC evaluates And and Or.
      if (isAnd != a.boolean()) return a;
      Val b = Eval(*e.right);
      if (b.kind() != Val::Kind::Boolean) OperandError(e.name, a, b, e.at);
      return b;
    }
    Val b = Eval(*e.right);
    if (a.kind() != Val::Kind::Integer || b.kind() != Val::Kind::Integer) OperandError(e.name, a, b, e.at);
    return Val::Integer(isAnd ? (a.integer() & b.integer()) : (a.integer() | b.integer()));
  }

  Val BinaryOther(const Expr& e, const Val& a, const Val& b) {
    switch (e.op) {
      case Op::Concat: {
        std::string x, y;
        if (!TextOf(a, &x) || !TextOf(b, &y)) OperandError(e.name, a, b, e.at);
        return Concatenate(x, y, e.at);
      }
      case Op::Add:
        if (a.kind() == Val::Kind::String && b.kind() == Val::Kind::String) return Concatenate(a.text(), b.text(), e.at);
        [[fallthrough]];
      case Op::Subtract:
      case Op::Multiply:
      case Op::Divide:
      case Op::IntegerDivide:
      case Op::Mod:
      case Op::Power: {
        if (!a.IsNumber() || !b.IsNumber()) OperandError(e.name, a, b, e.at);
        double x = a.number(), y = b.number();
        switch (e.op) {
          case Op::Add: return Val::Double(x + y);
          case Op::Subtract: return Val::Double(x - y);
          case Op::Multiply: return Val::Double(x * y);
          case Op::Divide: return Val::Double(x / y);
          case Op::Power: return Val::Double(std::pow(x, y));
          case Op::IntegerDivide: {
            if (std::trunc(y) == 0) Fail(e.at, "division by zero");
            double q = std::trunc(std::trunc(x) / std::trunc(y));
            if (!(q >= -2147483648.0 && q < 2147483648.0)) Fail(e.at, NumberText(q) + " is out of the Integer range");
            return Val::Integer(static_cast<int32_t>(q));
          }
          default:
            if (y == 0) Fail(e.at, "Mod by zero");
            return Val::Double(std::fmod(x, y));
        }
      }
      case Op::Is:
        if (a.kind() != Val::Kind::Object || b.kind() != Val::Kind::Object) OperandError(e.name, a, b, e.at);
        return Val::Boolean(a.object() == b.object());
      default: return Val::Boolean(Compare(e.op, e.name, a, b, e.at));
    }
  }
};

Evaluator::Evaluator(rbhost::Host& host, std::function<void(const std::string&)> print)
    : state_(std::make_unique<State>(host, std::move(print))) {}

Evaluator::~Evaluator() = default;

void Evaluator::Run(const Program& program) {
  State& s = *state_;
  s.program = &program;
  std::vector<Slot> main(static_cast<size_t>(program.mainSlots));
  s.frame = main.data();
  s.procedure = nullptr;
  s.constants.clear();
  for (const auto& c : program.constants) {
    Val v = s.Eval(*c.value);
    if (!c.type.name.empty()) v = s.Convert(std::move(v), s.TypeOf(c.type), c.name, c.value->at);
    if (v.kind() == Val::Kind::Object || v.kind() == Val::Kind::Array)
      Fail(c.value->at, "a constant is a number, a String or a Boolean");
    s.constants.push_back(std::move(v));
  }
  struct Release {
    State& s;
    ~Release() {
      s.constants.clear();
      s.returned = Val();
      s.frame = nullptr;
    }
  } release{s};
  s.Exec(program.main);
}

bool RunProgram(rbhost::Host& host, const std::string& source, const std::function<void(const std::string&)>& print,
                std::string* error) {
  try {
    Program program = Parse(source);
    Evaluator evaluator(host, print);
    evaluator.Run(program);
    return true;
  } catch (const SourceError& e) {
    *error = std::to_string(e.at.line) + ":" + std::to_string(e.at.column) + ": " + e.message;
  } catch (const ScriptException& e) {
    *error = std::to_string(e.at.line) + ":" + std::to_string(e.at.column) + ": " + e.type +
             (e.message.empty() ? "" : ": " + e.message);
  } catch (const std::bad_alloc&) {
    *error = "0:0: out of memory";
  }
  return false;
}

}  // namespace basic
