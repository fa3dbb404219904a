#include "evaluator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "arrays.h"
#include "builtins.h"
#include "date_class.h"
#include "date_time.h"
#include "integer_code.h"
#include "operators.h"
#include "plugin_members.h"
#include "script_exception.h"
#include "system.h"
#include "values.h"

namespace basic {

namespace {

// A variable: its value and the type the resolver gave it.
struct Slot {
  Val value;
  const Type* type = nullptr;
};

// How a statement ended: normally, or by Exit, Continue or Return, which
// the enclosing loops and procedure take in turn.
enum class Flow : uint8_t { Normal, Exit, Continue, Return };

// Stack left for the plug-ins and the deepest single statement when a
// procedure call is refused.
constexpr uintptr_t kStackReserve = 512 * 1024;

std::vector<Slot> NewFrame(const std::vector<Type>& types) {
  std::vector<Slot> frame(types.size());
  for (size_t i = 0; i < types.size(); ++i) frame[i].type = &types[i];
  return frame;
}

// A value that a variable of type `t` keeps as it is: Convert would give
// it back unchanged.
bool KeptAsIs(const Val& v, const Type& t) {
  return v.kind() == t.kind && !t.isArray && t.kind != Val::Kind::Object && !t.single && !t.unsigned32;
}

bool IsInteger(const Type& t) { return t.kind == Val::Kind::Integer && !t.isArray; }

// The frames of the procedure calls in progress, one above the other, in
// chunks that never move: a Slot& held across a call stays good, and a
// call allocates nothing once the stack has been as deep before.
class FrameStack {
 public:
  struct Mark {
    size_t chunk;
    size_t used;
  };

  Mark Top() const { return {chunk_, used_}; }

  // A frame for `types`, every value empty.
  Slot* Push(const std::vector<Type>& types) {
    size_t n = types.size();
    if (chunks_.empty() || chunks_[chunk_].size - used_ < n) NextChunk(n);
    Slot* frame = chunks_[chunk_].slots.get() + used_;
    used_ += n;
    for (size_t i = 0; i < n; ++i) frame[i].type = &types[i];
    return frame;
  }

  // Ends the frame pushed at `mark`: its values go first to last, as a
  // block's variables do, each object's Destructor (which may call and
  // push in turn) as its last reference goes.
  void Pop(Mark mark, Slot* frame, size_t n) {
    for (size_t i = 0; i < n; ++i) frame[i].value.Reset();
    chunk_ = mark.chunk;
    used_ = mark.used;
  }

 private:
  static constexpr size_t kChunkSlots = 4096;
  struct Chunk {
    std::unique_ptr<Slot[]> slots;
    size_t size;
  };

  void NextChunk(size_t n) {
    if (!chunks_.empty()) ++chunk_;
    used_ = 0;
    size_t size = std::max(kChunkSlots, n);
    // The chunks above the top hold no frame: one too small is replaced.
    if (chunk_ < chunks_.size() && chunks_[chunk_].size < n) chunks_.erase(chunks_.begin() + static_cast<ptrdiff_t>(chunk_));
    if (chunk_ >= chunks_.size() || chunks_[chunk_].size < n)
      chunks_.insert(chunks_.begin() + static_cast<ptrdiff_t>(chunk_), Chunk{std::make_unique<Slot[]>(size), size});
  }

  std::vector<Chunk> chunks_;
  size_t chunk_ = 0;
  size_t used_ = 0;
};

class Machine {
 public:
  Machine(Runtime& rt, const std::function<void(const std::string&)>& print)
      : rt_(rt), host_(rt.host()), print_(print), members_(rt) {
    stackLimit_ = StackBottom() + kStackReserve;
    rt_.SetDestructorRunner(&RunDestructor, this);
  }
  ~Machine() { rt_.SetDestructorRunner(nullptr, nullptr); }

  void Run(const Program& program) {
    // What a Destructor may reach (constants, modules and what they hold)
    // stays until the last Destructor has run; the modules go before the
    // constants, which theirs may read.
    struct Release {
      Machine& m;
      ~Release() {
        m.modules_.clear();
        m.constants_.clear();
        m.returned_ = Val();
      }
    } release{*this};
    {
      std::vector<Slot> main = NewFrame(program.mainSlotTypes);
      frame_ = main.data();
      // The top's constants first: any procedure's may use them.
      constants_.resize(program.constants.size());
      for (bool global : {true, false}) {
        for (size_t i = 0; i < program.constants.size(); ++i) {
          const Constant& c = program.constants[i];
          if (c.global != global) continue;
          Val v = Eval(*c.value);
          if (!c.type.name.empty()) v = Convert(rt_, std::move(v), c.type.type, c.name, c.value->at);
          constants_[i] = std::move(v);
        }
      }
      for (const auto& cls : program.classes) {
        if (cls->kind != ClassInfo::Kind::Module) continue;
        modules_.resize(static_cast<size_t>(cls->moduleIndex) + 1);
        modules_[static_cast<size_t>(cls->moduleIndex)] = NewObjectOf(*cls);
      }
      Exec(program.main);
    }  // the main program's variables go, each object's Destructor as its last reference goes
    frame_ = nullptr;
    // Then every object still held (by a module, or by objects that hold
    // each other) gets its Destructor, oldest first.
    if (const ClassInfo* still = rt_.RunRemainingDestructors(); still && !destructorError_ && !destructorException_)
      destructorError_ = SourceError{still->destructor->at, "Destructors went on making objects with Destructors as the program ended"};
    if (destructorError_) throw *destructorError_;
    if (destructorException_) throw std::move(*destructorException_);
  }

 private:
  // ------------------------------------------------------------ blocks

  // Releases the block's variables when it ends, as they go out of scope.
  struct ScopeEnd {
    ScopeEnd(Machine* m, const std::vector<int>& slots) : machine(m), slots(slots) {}
    ~ScopeEnd() {
      for (int slot : slots) machine->frame_[slot].value.Reset();
    }
    Machine* machine;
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
    bool mine = pendingLoop_ == Stmt::Loop::Any || pendingLoop_ == loop;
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
          if (EvalBool(*b.condition)) return Exec(b.body);
        }
        return s.hasElse ? Exec(s.elseBlock) : Flow::Normal;
      case Stmt::Kind::For: return ExecFor(s);
      case Stmt::Kind::Call: {
        const Expr& e = *s.target;
        if (e.kind == Expr::Kind::Call) {
          Call(*e.target, &e.args, false);
        } else {
          Call(e, nullptr, false);  // `sh.Close`, `Beep`: a call without arguments
        }
        return Flow::Normal;
      }
      case Stmt::Kind::Dim: ExecDim(s); return Flow::Normal;
      case Stmt::Kind::Const: return Flow::Normal;
      case Stmt::Kind::Print: ExecPrint(s); return Flow::Normal;
      case Stmt::Kind::ForEach: return ExecForEach(s);
      case Stmt::Kind::While: return ExecWhile(s);
      case Stmt::Kind::Select: return ExecSelect(s);
      case Stmt::Kind::Exit:
      case Stmt::Kind::Continue:
        pendingLoop_ = s.loop;
        return s.kind == Stmt::Kind::Exit ? Flow::Exit : Flow::Continue;
      case Stmt::Kind::Return:
        if (s.value) {
          const Type& t = procedure_->result.type;
          if (IsInteger(t) && IsInteger(s.value->type)) {
            returned_.SetInteger(EvalInt(*s.value));
            return Flow::Return;
          }
          // The message's name is made only for a value that converts.
          Val v = Eval(*s.value);
          returned_ = s.value->type.kind != Val::Kind::Variant && KeptAsIs(v, t)
                          ? std::move(v)
                          : To(*s.value, std::move(v), t, "the result of " + procedure_->name, s.value->at);
        }
        return Flow::Return;
      case Stmt::Kind::Try: return ExecTry(s);
      case Stmt::Kind::Redim: {
        Val array = frame_[s.target->slot].value;
        Resize(rt_, array.array(), EvalArgs(&s.args), s.args[0]->at);
        return Flow::Normal;
      }
      case Stmt::Kind::Raise: ExecRaise(s);
    }
    return Flow::Normal;
  }

  // A value for a variable, element, property or parameter of type `t`;
  // one read from a Variant converts as a Variant's do.
  Val To(const Expr& source, Val v, const Type& t, const std::string& what, Location at) {
    if (source.type.kind == Val::Kind::Variant && !source.type.isArray) return ConvertVariant(rt_, std::move(v), t, what, at);
    if (KeptAsIs(v, t)) return v;
    return Convert(rt_, std::move(v), t, what, at);
  }

  void Store(Slot& slot, Val v, const std::string& name, Location at) {
    const Type& t = *slot.type;
    if (KeptAsIs(v, t)) {
      slot.value = std::move(v);
    } else {
      slot.value = Convert(rt_, std::move(v), t, name, at);
    }
  }

  // An object of a class of the program: its properties at their defaults.
  Val NewObjectOf(const ClassInfo& cls) {
    Val object = NewInstance(rt_, cls);
    if (!cls.pluginBase.empty()) object.instance()->base = host_.NewInstance(cls.pluginBase);
    for (size_t i = 0; i < cls.fields.size(); ++i) {
      const ClassInfo::Field& f = cls.fields[i];
      if (f.value) object.instance()->fields[i] = Convert(rt_, Eval(*f.value), f.type, f.name, f.value->at);
    }
    return object;
  }

  Val NewObject(const Expr& e) {
    if (!e.cls) return members_.New(e.name, EvalArgs(&e.args), e.at);
    Val object = NewObjectOf(*e.cls);
    if (e.cls == &DateClass()) object.instance()->fields[0] = Val::Double(NowSeconds());
    if (e.procedure) CallProcedure(*e.procedure, &e.args, e.at, &object);
    return object;
  }

  // The runtime's DestructorRunner.
  static void RunDestructor(void* machine, InstanceRep* object) {
    Machine& m = *static_cast<Machine*>(machine);
    ++object->refs;
    Val me = Val::Instance(object);  // held for the call
    static const std::vector<ExprPtr> kNoArguments;
    const Procedure& destructor = *object->cls->destructor;
    try {
      m.CallProcedure(destructor, &kNoArguments, destructor.at, &me);
      return;
    } catch (ScriptException& e) {
      m.destructorException_ = std::move(e);
    } catch (const SourceError& e) {
      m.destructorError_ = e;
    } catch (const std::bad_alloc&) {
      m.destructorError_ = SourceError{destructor.at, "out of memory"};
    }
    // The program ends with this once it has run; no other Destructor
    // runs, so that a cascade of them (each making objects that die with
    // it, until the depth limit) stops here.
    m.rt_.StopDestructors();
  }

  [[noreturn]] void ExecRaise(const Stmt& s) {
    Val v = Eval(*s.value);
    if (v.kind() == Val::Kind::Object && !v.object()) Raise(rt_, s.at, "NilObjectException", "Raise of Nil");
    throw ScriptException{s.at, std::move(v)};
  }

  void ExecDim(const Stmt& s) {
    for (const auto& n : s.names) {
      Slot& slot = frame_[n.slot];
      const Type& t = *slot.type;
      Val v;
      if (s.value) {
        v = To(*s.value, Eval(*s.value), t, n.name, s.value->at);
      } else if (t.isArray && !n.bounds.empty()) {
        v = NewArray(rt_, t.Element(), EvalArgs(&n.bounds), n.bounds[0]->at);
      } else {
        v = DefaultOf(rt_, t);
      }
      slot.value = std::move(v);
    }
  }

  void ExecAssign(const Stmt& s) {
    const Expr& target = *s.target;
    switch (target.kind) {
      case Expr::Kind::Local: {
        Slot& slot = frame_[target.slot];
        if (s.integerStore) {
          slot.value.SetInteger(EvalInt(*s.value));
        } else if (s.value->type.kind == Val::Kind::Variant) {
          slot.value = To(*s.value, Eval(*s.value), *slot.type, target.name, s.value->at);
        } else {
          Store(slot, Eval(*s.value), target.name, s.value->at);
        }
        return;
      }
      case Expr::Kind::Index: {
        Val array = Eval(*target.target);
        if (target.args.size() == 1 && array.array()->bounds.empty()) {
          // One dimension, most arrays: no vector of indexes.
          Val index = Eval(*target.args[0]);
          auto inside = [&index](const ArrayRep* a) {
            return index.kind() == Val::Kind::Integer && a->bounds.empty() && index.integer() >= 0 &&
                   static_cast<size_t>(index.integer()) < a->items.size();
          };
          if (!inside(array.array())) ElementIndex(rt_, array.array(), {index}, target.at);
          Val v = Eval(*s.value);
          ArrayRep* a = array.array();
          size_t i = inside(a) ? static_cast<size_t>(index.integer())
                               : ElementIndex(rt_, a, {index}, target.at);  // the value may have resized it
          a->items[i] = To(*s.value, std::move(v), a->element, "an element", s.value->at);
          return;
        }
        std::vector<Val> indexes = EvalArgs(&target.args);
        ElementIndex(rt_, array.array(), indexes, target.at);
        Val v = Eval(*s.value);
        ArrayRep* a = array.array();
        size_t i = ElementIndex(rt_, a, indexes, target.at);  // the value may have resized it
        a->items[i] = To(*s.value, std::move(v), a->element, "an element", s.value->at);
        return;
      }
      default: {  // Member
        Val object = Eval(*target.target);
        if (target.callee == Callee::Field && object.kind() == Val::Kind::Instance && IsInteger(s.value->type)) {
          // An Integer into an Integer property: no value made, none converted.
          if (IsInteger(object.instance()->cls->fields[static_cast<size_t>(target.index)].type)) {
            int32_t v = EvalInt(*s.value);
            object.instance()->fields[static_cast<size_t>(target.index)].SetInteger(v);
            return;
          }
        }
        Val v = Eval(*s.value);
        if (s.value->type.kind == Val::Kind::Variant && target.callee == Callee::Field && object.kind() == Val::Kind::Instance)
          v = ConvertVariant(rt_, std::move(v), object.instance()->cls->fields[static_cast<size_t>(target.index)].type,
                             target.name, s.value->at);
        SetMember(target, object, v, s.value->at);
        return;
      }
    }
  }

  void SetMember(const Expr& member, const Val& object, const Val& v, Location valueAt) {
    if (member.callee == Callee::DatePart) {
      if (object.kind() != Val::Kind::Instance) Raise(rt_, member.at, "NilObjectException", member.name + " assigned on Nil");
      Val& seconds = object.instance()->fields[0];
      double total = seconds.real();
      Type partType;
      partType.kind = DatePartKind(member.index);
      Val part = Convert(rt_, v, partType, member.name, valueAt);
      if (!WriteDatePart(member.index, part, &total)) Raise(rt_, valueAt, "RuntimeException", "\"" + part.text() + "\" is not a date");
      seconds = Val::Double(total);
      return;
    }
    if (member.callee == Callee::Field && object.kind() == Val::Kind::Instance) {
      InstanceRep* o = object.instance();
      size_t i = static_cast<size_t>(member.index);
      o->fields[i] = Convert(rt_, v, o->cls->fields[i].type, member.name, valueAt);
      return;
    }
    members_.Write(object, member.name, v, member.at, valueAt);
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
      // The resolver lets through only text, numbers, Booleans and Variants.
      if (!TextOf(v, &text))
        Raise(rt_, s.args[i]->at, "TypeMismatchException",
              "Print shows text, numbers and Booleans, not " + WithArticle(TypeNameOf(host_, v)));
      line += text;
    }
    print_(line);
  }

  double Number(const Expr& e) { return Eval(e).number(); }

  Flow ExecFor(const Stmt& s) {
    ScopeEnd end(this, s.scope.slots);
    Slot& var = frame_[s.names[0].slot];
    const std::string& name = s.names[0].name;
    var.value = Convert(rt_, Eval(*s.value), *var.type, name, s.value->at);
    double limit = Number(*s.limit);
    double step = s.step ? Number(*s.step) : 1;
    if (s.downTo) step = -step;
    if (step == 0) Fail(s.step->at, "Step 0 would never end the loop");
    if (var.type->kind == Val::Kind::Integer) {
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
        var.value.SetInteger(static_cast<int32_t>(next));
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
    Slot& var = frame_[s.names[0].slot];
    Val array = Eval(*s.value);
    const ArrayRep* a = array.array();
    for (size_t i = 0; i < a->items.size(); ++i) {
      Store(var, a->items[i], s.names[0].name, s.names[0].at);
      Flow f = Exec(s.body);
      if (LoopEnds(&f, Stmt::Loop::For)) return f;
    }
    return Flow::Normal;
  }

  Flow ExecWhile(const Stmt& s) {
    for (;;) {
      if (s.atTop && s.value && EvalBool(*s.value) == s.until) return Flow::Normal;
      Flow f = Exec(s.body);
      if (LoopEnds(&f, s.loop)) return f;
      if (!s.atTop && EvalBool(*s.value) == s.until) return Flow::Normal;
    }
  }

  bool CaseMatches(const Stmt::CaseTest& t, const Val& v) {
    // The operators' texts for messages, made once.
    static const std::string kEqual = "=", kFrom = ">=", kTo = "<=", kIs = "Is";
    switch (t.kind) {
      case Stmt::CaseTest::Kind::Equal: return Compare(rt_, Op::Equal, kEqual, v, Eval(*t.value), t.at);
      case Stmt::CaseTest::Kind::Range:
        return Compare(rt_, Op::GreaterEqual, kFrom, v, Eval(*t.value), t.at) &&
               Compare(rt_, Op::LessEqual, kTo, v, Eval(*t.high), t.at);
      case Stmt::CaseTest::Kind::Compare: return Compare(rt_, t.op, kIs, v, Eval(*t.value), t.at);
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

  // ------------------------------------------------------------ exceptions

  const Stmt::Catch* Handler(const Stmt& s, const Val& exception) {
    for (const auto& c : s.catches) {
      if (c.type.name.empty() || ValueIsA(host_, exception, c.type.type)) return &c;
    }
    return nullptr;
  }

  // Finally runs when its block ends normally and when an exception passes
  // through or was caught, not when Return, Exit or Continue leaves the Try.
  Flow ExecTry(const Stmt& s) {
    Slot* ownFrame = frame_;
    const Procedure* ownProcedure = procedure_;
    std::optional<ScriptException> caught;
    Flow f = Flow::Normal;
    try {
      f = s.methodLevel ? ExecStatements(s.body) : Exec(s.body);
    } catch (ScriptException& e) {
      caught = std::move(e);
    }
    if (caught) {
      frame_ = ownFrame;
      procedure_ = ownProcedure;
      const Stmt::Catch* handler = Handler(s, caught->object);
      if (!handler) {
        if (s.hasElse) Exec(s.elseBlock);
        throw std::move(*caught);
      }
      // A method's handler sees the body's variables, some of which may
      // not have been declared when the exception came.
      if (s.methodLevel) {
        for (size_t i = 0; i < procedure_->slotTypes.size(); ++i) {
          if (frame_[i].value.kind() == Val::Kind::None) frame_[i].value = DefaultOf(rt_, procedure_->slotTypes[i]);
        }
      }
      try {
        ScopeEnd end(this, handler->body.slots);
        if (handler->slot >= 0) frame_[handler->slot].value = std::move(caught->object);
        caught.reset();
        f = ExecStatements(handler->body);
      } catch (ScriptException&) {
        if (s.hasElse) Exec(s.elseBlock);
        throw;
      }
    }
    if (f != Flow::Normal || !s.hasElse) return f;
    return Exec(s.elseBlock);
  }

  // ------------------------------------------------------------ procedures

  // Where a ByRef argument's value goes back to when the call ends.
  struct Reference {
    const Expr* expr;
    int slot;     // of the parameter
    Val holder;   // the array or object
    std::vector<Val> indexes;
  };

  Val Argument(const Expr& arg, Reference* r) {
    switch (arg.kind) {
      case Expr::Kind::Index: {
        r->holder = Eval(*arg.target);
        r->indexes = EvalArgs(&arg.args);
        return r->holder.array()->items[ElementIndex(rt_, r->holder.array(), r->indexes, arg.at)];
      }
      case Expr::Kind::Member:
        r->holder = Eval(*arg.target);
        return MemberOf(arg, r->holder, nullptr, true);
      default: return frame_[arg.slot].value;
    }
  }

  void CopyBack(std::vector<Reference>& references, Slot* callee) {
    for (Reference& ref : references) {
      Val& v = callee[static_cast<size_t>(ref.slot)].value;
      const Expr& arg = *ref.expr;
      if (arg.kind == Expr::Kind::Local) {
        Store(frame_[arg.slot], std::move(v), arg.name, arg.at);
      } else if (arg.kind == Expr::Kind::Index) {
        ArrayRep* a = ref.holder.array();
        a->items[ElementIndex(rt_, a, ref.indexes, arg.at)] = Convert(rt_, std::move(v), a->element, "an element", arg.at);
      } else {
        SetMember(arg, ref.holder, v, arg.at);
      }
    }
  }

  // Calls a procedure; a method of a class on `me`.
  Val CallProcedure(const Procedure& p, const std::vector<ExprPtr>* argExprs, Location at, const Val* me = nullptr) {
    char probe;
    if (reinterpret_cast<uintptr_t>(&probe) < stackLimit_)
      Raise(rt_, at, "StackOverflowException", "too many procedure calls in progress");
    // The frame goes when the call ends, whichever way it ends.
    struct Frame {
      FrameStack& stack;
      FrameStack::Mark mark;
      Slot* slots;
      size_t size;
      ~Frame() { stack.Pop(mark, slots, size); }
    } frame{frames_, frames_.Top(), nullptr, p.slotTypes.size()};
    frame.slots = frames_.Push(p.slotTypes);
    Slot* callee = frame.slots;
    if (p.IsMethod()) callee[0].value = *me;
    std::vector<Reference> references;
    size_t given = argExprs ? argExprs->size() : 0;
    for (size_t i = 0; i < p.params.size(); ++i) {
      const ProcedureParameter& param = p.params[i];
      Slot& slot = callee[static_cast<size_t>(param.slot)];
      if (param.paramArray) {  // the rest of the arguments, as an array
        Val array = NewArray(rt_, slot.type->Element(), {}, at);
        for (size_t j = i; j < given; ++j) {
          const Expr& arg = *(*argExprs)[j];
          array.array()->items.push_back(To(arg, Eval(arg), array.array()->element, param.name, arg.at));
        }
        slot.value = std::move(array);
        break;
      }
      if (i >= given) {  // an optional parameter left out
        slot.value = param.value ? Convert(rt_, Eval(*param.value), *slot.type, param.name, param.value->at)
                                 : DefaultOf(rt_, *slot.type);
        continue;
      }
      const Expr& arg = *(*argExprs)[i];
      if (param.byRef) {
        Reference r{&arg, param.slot, Val(), {}};
        slot.value = Convert(rt_, Argument(arg, &r), *slot.type, param.name, arg.at);
        references.push_back(std::move(r));
      } else if (IsInteger(*slot.type) && IsInteger(arg.type)) {
        slot.value.SetInteger(EvalInt(arg));
      } else {
        slot.value = To(arg, Eval(arg), *slot.type, param.name, arg.at);
      }
    }
    Slot* callerFrame = frame_;
    const Procedure* caller = procedure_;
    frame_ = callee;
    procedure_ = &p;
    Flow f;
    try {
      f = Exec(p.body);
    } catch (ScriptException&) {
      // What the procedure assigned to a ByRef argument stays assigned.
      frame_ = callerFrame;
      procedure_ = caller;
      returned_ = Val();
      CopyBack(references, callee);
      throw;
    } catch (...) {
      frame_ = callerFrame;
      procedure_ = caller;
      throw;
    }
    frame_ = callerFrame;
    procedure_ = caller;
    Val result;
    if (p.isFunction)
      result = f == Flow::Return && returned_.kind() != Val::Kind::None ? std::move(returned_) : DefaultOf(rt_, p.result.type);
    returned_ = Val();
    if (!references.empty()) CopyBack(references, callee);
    return result;
  }

  // ------------------------------------------------------------ calls and members

  // An argument list of a built-in or a member, from lists kept for reuse
  // (one per call in progress), so that such a call allocates none; its
  // values go when the call ends.
  class Arguments {
   public:
    Arguments(Machine& m, const std::vector<ExprPtr>* exprs) : m_(m) {
      if (m.argLists_.size() == m.argDepth_) m.argLists_.push_back(std::make_unique<std::vector<Val>>());
      list_ = m.argLists_[m.argDepth_++].get();
      if (exprs) {
        list_->reserve(exprs->size());
        for (const auto& e : *exprs) list_->push_back(m.Eval(*e));
      }
    }
    ~Arguments() {
      list_->clear();
      --m_.argDepth_;
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    std::vector<Val>& values() { return *list_; }

   private:
    Machine& m_;
    std::vector<Val>* list_;
  };

  std::vector<Val> EvalArgs(const std::vector<ExprPtr>* exprs) {
    std::vector<Val> args;
    if (!exprs) return args;
    args.reserve(exprs->size());
    for (const auto& e : *exprs) args.push_back(Eval(*e));
    return args;
  }

  // Calls `target` (a Name or a Member) with `argExprs`, null without parentheses.
  Val Call(const Expr& target, const std::vector<ExprPtr>* argExprs, bool wantResult) {
    if (target.callee == Callee::Method || target.callee == Callee::Direct) {
      Val receiver = Eval(*target.target);
      const Procedure* p = target.procedure;
      if (target.callee == Callee::Method) {
        if (receiver.kind() != Val::Kind::Instance) Raise(rt_, target.at, "NilObjectException", target.name + " called on Nil");
        p = Dispatch(receiver.instance()->cls, target);
      }
      return CallProcedure(*p, argExprs, target.at, &receiver);
    }
    if (target.callee == Callee::Cast) {
      Val v = Eval(*(*argExprs)[0]);
      if ((v.kind() == Val::Kind::Object && !v.object()) || ValueIsA(host_, v, target.type)) return v;
      Raise(rt_, target.at, "IllegalCastException",
            "cannot cast " + WithArticle(TypeNameOf(host_, v)) + " to " + target.type.className);
    }
    if (target.kind == Expr::Kind::Member) {
      Val object = Eval(*target.target);
      Arguments args(*this, argExprs);
      return MemberOf(target, object, argExprs ? &args.values() : nullptr, wantResult);
    }
    switch (target.callee) {
      case Callee::Procedure: return CallProcedure(*target.procedure, argExprs, target.at);
      case Callee::Builtin: {
        Arguments args(*this, argExprs);
        return CallBuiltinFunction(rt_, target.index, args.values(), target.at);
      }
      case Callee::PluginGlobal:
        return members_.CallGlobal(target.candidates, target.name, EvalArgs(argExprs), wantResult, target.at);
      case Callee::System: return Val::Object(host_, host_.SystemObject(), true);
      default: Fail(target.at, "unknown name " + target.name);
    }
  }

  // The object's version of the method the resolver chose: at its index in
  // the object's class, or, for an interface's, by name and parameters.
  static const Procedure* Dispatch(const ClassInfo* cls, const Expr& call) {
    if (call.index >= 0 && call.procedure->owner->kind == ClassInfo::Kind::Class)
      return cls->methods[static_cast<size_t>(call.index)];
    const Procedure& wanted = *call.procedure;
    for (const Procedure* m : cls->methods) {
      if (rbhost::SameName(m->name, wanted.name) && m->SameParameters(wanted)) return m;
    }
    Fail(call.at, cls->name + " has no method " + wanted.name);
  }

  Val MemberOf(const Expr& member, const Val& object, std::vector<Val>* args, bool wantResult) {
    switch (member.callee) {
      case Callee::ArrayMember: {
        std::vector<Val> none;
        return ArrayMemberAt(member.index).call(rt_, object.array(), member.name, args ? *args : none, wantResult, member.at);
      }
      case Callee::ColorPart: return Val::Integer(static_cast<int32_t>(object.rgb() >> (16 - 8 * member.index) & 0xFF));
      case Callee::DatePart:
        if (object.kind() != Val::Kind::Instance) Raise(rt_, member.at, "NilObjectException", member.name + " read on Nil");
        return ReadDatePart(member.index, object.instance()->fields[0].real());
      case Callee::Field:
        if (object.kind() == Val::Kind::Instance) return object.instance()->fields[static_cast<size_t>(member.index)];
        if (!object.object()) Raise(rt_, member.at, "NilObjectException", member.name + " read on Nil");
        // A plug-in's class that inherits an exception class: its own
        // property of that name, if it has one.
        if (!members_.Property(object.object(), member.name) && members_.Methods(object.object(), member.name).empty())
          return DefaultOf(rt_, RuntimeExceptionClass().fields[static_cast<size_t>(member.index)].type);
        return members_.Read(object, member.name, args, wantResult, member.at);
      default: return members_.Read(object, member.name, args, wantResult, member.at);
    }
  }

  // ------------------------------------------------------------ expressions

  Val Eval(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Local: return frame_[e.slot].value;
      case Expr::Kind::Literal: return e.literal;
      case Expr::Kind::Binary: return Binary(e);
      case Expr::Kind::Const: return constants_[static_cast<size_t>(e.slot)];
      case Expr::Kind::Index: {
        Val array = Eval(*e.target);
        if (e.args.size() == 1) {  // most arrays: no vector of indexes
          Val index = Eval(*e.args[0]);
          const ArrayRep* a = array.array();
          if (index.kind() == Val::Kind::Integer && a->bounds.empty() && index.integer() >= 0 &&
              static_cast<size_t>(index.integer()) < a->items.size())
            return a->items[static_cast<size_t>(index.integer())];
          return a->items[ElementIndex(rt_, a, {index}, e.at)];
        }
        return array.array()->items[ElementIndex(rt_, array.array(), EvalArgs(&e.args), e.at)];
      }
      case Expr::Kind::Name: return Call(e, nullptr, true);
      case Expr::Kind::Member: {
        if (e.callee == Callee::Method || e.callee == Callee::Direct) return Call(e, nullptr, true);
        Val object = Eval(*e.target);
        if (e.callee == Callee::Field && object.kind() == Val::Kind::Instance)
          return object.instance()->fields[static_cast<size_t>(e.index)];
        return MemberOf(e, object, nullptr, true);
      }
      case Expr::Kind::Module: return modules_[static_cast<size_t>(e.cls->moduleIndex)];
      case Expr::Kind::IsA: {
        Val v = Eval(*e.target);
        if (v.kind() == Val::Kind::Object && !v.object()) return Val::Boolean(false);
        Type t;
        t.kind = Val::Kind::Object;
        t.className = e.name;
        return Val::Boolean(ValueIsA(host_, v, t));
      }
      case Expr::Kind::Call: return Call(*e.target, &e.args, true);
      case Expr::Kind::New: return NewObject(e);
      case Expr::Kind::Unary:
        if (e.integers) return Val::Integer(EvalInt(e));
        return ApplyUnary(rt_, e, Eval(*e.target));
      case Expr::Kind::IsNil: {
        Val v = Eval(*e.target);
        return Val::Boolean(v.kind() == Val::Kind::Object && !v.object());
      }
    }
    Fail(e.at, "cannot evaluate this");
  }

  static bool IsComparison(Op op) { return op >= Op::Equal && op <= Op::GreaterEqual; }

  // ------------------------------------------------------------ Integers

  // An expression the resolver found to be an Integer, or a Boolean one,
  // computed without a Val by a function made for its operator and the
  // kinds of its operands: most operands are variables and literals.
  // Inlined into every function below whatever the size of this file: they
  // are the interpreter's innermost loop.
  [[gnu::always_inline]] int32_t EvalInt(const Expr& e) {
    if (!e.integerCode) e.integerCode = IntegerCode<Machine>::For(e);
    return e.integerCode(this, e);
  }

  [[gnu::always_inline]] bool EvalBool(const Expr& e) {
    if (!e.conditionCode) e.conditionCode = IntegerCode<Machine>::ForCondition(e);
    return e.conditionCode(this, e);
  }

  // The fast path's ways back into the machine.
  friend class IntegerCode<Machine>;
  [[gnu::always_inline]] int32_t LocalInteger(int slot) const { return frame_[slot].value.integer(); }
  // A call of a procedure of the program, straight to it.
  int32_t CallInteger(const Expr& e) {
    Val v = CallProcedure(*e.target->procedure, &e.args, e.target->at);
    return v.kind() == Val::Kind::Integer ? v.integer() : static_cast<int32_t>(v.number());
  }
  // A property of an object in a variable (Me's among them), read in place.
  int32_t FieldInteger(const Expr& e) {
    const Val& holder = frame_[e.target->slot].value;
    if (holder.kind() == Val::Kind::Instance) {
      const Val& field = holder.instance()->fields[static_cast<size_t>(e.index)];
      if (field.kind() == Val::Kind::Integer) return field.integer();
    }
    return IntegerValue(e);
  }
  // The slow ways, through a value.
  int32_t IntegerValue(const Expr& e) {
    Val v = Eval(e);
    return v.kind() == Val::Kind::Integer ? v.integer() : static_cast<int32_t>(v.number());
  }
  bool BooleanValue(const Expr& e) {
    Val v = Eval(e);
    if (v.kind() == Val::Kind::Boolean) return v.boolean();
    Type boolean;  // a Variant's
    boolean.kind = Val::Kind::Boolean;
    return ConvertVariant(rt_, std::move(v), boolean, "a condition", e.at).boolean();
  }

  Val Binary(const Expr& e) {
    if (e.integers) {
      if (IsComparison(e.op)) return Val::Boolean(EvalBool(e));
      if (e.type.kind == Val::Kind::Integer) return Val::Integer(EvalInt(e));
    }
    if ((e.op == Op::And || e.op == Op::Or) && e.type.kind == Val::Kind::Boolean) return Val::Boolean(EvalBool(e));
    // The left operand first, in sequence: as two arguments of one call,
    // the compiler would choose their order.
    Val a = Eval(*e.target);
    Val b = Eval(*e.right);
    // a + b + c: the string a + b made is appended to, not copied again.
    if ((e.op == Op::Add || e.op == Op::Concat) && a.kind() == Val::Kind::String && b.kind() == Val::Kind::String)
      return AddText(rt_, e, std::move(a), b);
    return ApplyBinary(rt_, e, a, b);
  }

  Runtime& rt_;
  rbhost::Host& host_;
  const std::function<void(const std::string&)>& print_;
  PluginMembers members_;
  std::vector<Val> constants_;
  Slot* frame_ = nullptr;
  FrameStack frames_;  // every procedure's but the main program's
  const Procedure* procedure_ = nullptr;  // running, or null for the main program
  uintptr_t stackLimit_ = 0;
  Stmt::Loop pendingLoop_ = Stmt::Loop::Any;  // what an Exit or Continue in flight names
  Val returned_;
  std::vector<std::unique_ptr<std::vector<Val>>> argLists_;  // Arguments' lists
  size_t argDepth_ = 0;                                      // in use
  std::vector<Val> modules_;  // each module's one object
  // The first error or exception that left a Destructor: the program ends
  // with it when it has run.
  std::optional<SourceError> destructorError_;
  std::optional<ScriptException> destructorException_;
};

}  // namespace

void Execute(Runtime& rt, const Program& program, const std::function<void(const std::string&)>& print) {
  Machine(rt, print).Run(program);
}

}  // namespace basic
