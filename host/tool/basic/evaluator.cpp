#include "evaluator.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "builtins.h"
#include "parser.h"
#include "plugin_members.h"
#include "values.h"

namespace basic {

using rbhost::ObjectKind;
using rbhost::SameName;

namespace {

struct VarType {
  BasicType basic = BasicType::None;
  std::string objectType;  // for objects: the class as the Dim spelled it

  std::string Name() const { return basic == BasicType::Object ? objectType : rbhost::BasicTypeName(basic); }
};

struct Variable {
  std::string name;
  VarType type;
  Value value;
};

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int CompareText(const std::string& a, const std::string& b) {
  // BASIC compares strings without regard to case.
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

struct Evaluator::State {
  State(rbhost::Host& h, std::function<void(const std::string&)> p)
      : host(h), print(std::move(p)), members(h) {}

  rbhost::Host& host;
  std::function<void(const std::string&)> print;
  PluginMembers members;
  std::vector<std::vector<Variable>> scopes;

  // ------------------------------------------------------------ variables

  Variable* Find(const std::string& name) {
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
      for (auto& v : *scope) {
        if (SameName(v.name, name)) return &v;
      }
    }
    return nullptr;
  }

  struct Scope {
    explicit Scope(State* s) : state(s) { state->scopes.emplace_back(); }
    ~Scope() { state->scopes.pop_back(); }
    State* state;
  };

  VarType TypeNamed(const std::string& name, Location at) {
    VarType t;
    t.basic = rbhost::BasicTypeOf(name);
    if (t.basic != BasicType::Object) return t;
    if (!IsKnownObjectType(host, name)) Fail(at, "unknown type " + name);
    t.objectType = name;
    return t;
  }

  Value Default(const VarType& t) {
    switch (t.basic) {
      case BasicType::Integer: return Value::Integer(0);
      case BasicType::Double: return Value::Double(0);
      case BasicType::Boolean: return Value::Boolean(false);
      case BasicType::String: return Value::NilString();
      default: return Value::NilObject();
    }
  }

  [[noreturn]] void Mismatch(const Value& v, const VarType& t, const std::string& what, Location at) {
    std::string hint;
    if (t.basic == BasicType::String && IsNumber(v)) hint = " (Str() makes text of a number)";
    if ((t.basic == BasicType::Integer || t.basic == BasicType::Double) && v.type() == BasicType::String)
      hint = " (Val() reads a number from text)";
    Fail(at, "cannot assign " + WithArticle(TypeNameOf(host, v)) + " to " + what + ", which is " +
                 WithArticle(t.Name()) + hint);
  }

  // The value as a variable or property of type `t` keeps it.
  Value Convert(Value v, const VarType& t, const std::string& what, Location at) {
    switch (t.basic) {
      case BasicType::Integer:
        if (v.type() == BasicType::Integer) return v;
        if (v.type() == BasicType::Double) {
          double d = v.real();
          if (!(d >= -2147483648.0 && d < 2147483648.0)) Fail(at, NumberText(d) + " is out of the Integer range");
          return Value::Integer(static_cast<int32_t>(d));
        }
        break;
      case BasicType::Double:
        if (IsNumber(v)) return Value::Double(NumberOf(v));
        break;
      case BasicType::Boolean:
      case BasicType::String:
        if (v.type() == t.basic) return v;
        break;
      case BasicType::Object:
        if (v.type() == BasicType::Object && rbhost::ObjectIsA(host, v.object(), t.objectType)) return v;
        break;
      case BasicType::None: break;
    }
    Mismatch(v, t, what, at);
  }

  void Declare(const std::string& name, Location at, const VarType& type, Value value) {
    for (const auto& v : scopes.back()) {
      if (SameName(v.name, name)) Fail(at, name + " is already declared");
    }
    scopes.back().push_back(Variable{name, type, std::move(value)});
  }

  // ------------------------------------------------------------ statements

  void Exec(const Block& block) {
    for (const auto& s : block) Exec(*s);
  }

  void Exec(const Stmt& s) {
    switch (s.kind) {
      case Stmt::Kind::Dim: return ExecDim(s);
      case Stmt::Kind::Assign: return ExecAssign(s);
      case Stmt::Kind::Call: {
        const Expr& e = *s.target;
        if (e.kind == Expr::Kind::Call) {
          CallExpr(e, false);
        } else {
          // `sh.Close`, `Beep`: a call without arguments.
          CallTarget(e, {}, false, /*asStatement=*/true);
        }
        return;
      }
      case Stmt::Kind::Print: return ExecPrint(s);
      case Stmt::Kind::If: return ExecIf(s);
      case Stmt::Kind::For: return ExecFor(s);
    }
  }

  void ExecDim(const Stmt& s) {
    VarType type = TypeNamed(s.typeName, s.typeAt);
    for (size_t i = 0; i < s.names.size(); ++i) {
      Value v;
      if (s.isNew) {
        v = NewObject(s.typeName, s.newArgs, s.typeAt);
      } else if (s.value) {
        v = Convert(Eval(*s.value), type, s.names[i], s.value->at);
      } else {
        v = Default(type);
      }
      Declare(s.names[i], s.nameAt[i], type, std::move(v));
    }
  }

  void ExecAssign(const Stmt& s) {
    const Expr& target = *s.target;
    if (target.kind == Expr::Kind::Name) {
      Variable* var = Find(target.name);
      if (!var) {
        if (!members.Globals(target.name).empty() || IsBuiltinFunction(target.name))
          Fail(target.at, target.name + " is a method and cannot be assigned");
        Fail(target.at, "unknown variable " + target.name + " (declare it with Dim)");
      }
      Value v = Eval(*s.value);
      var->value = Convert(std::move(v), var->type, var->name, s.value->at);
      return;
    }
    Value object = Eval(*target.target);
    Value v = Eval(*s.value);
    SetMember(object, target.name, v, target.at, s.value->at);
  }

  void ExecPrint(const Stmt& s) {
    std::string line;
    for (size_t i = 0; i < s.args.size(); ++i) {
      Value v = Eval(*s.args[i]);
      std::string text;
      if (!TextOf(host, v, &text))
        Fail(s.args[i]->at, "Print shows text, numbers and Booleans, not " + WithArticle(TypeNameOf(host, v)));
      if (i) line += "\t";
      line += text;
    }
    print(line);
  }

  bool Condition(const Expr& e, const char* statement) {
    Value v = Eval(e);
    if (v.type() != BasicType::Boolean)
      Fail(e.at, std::string(statement) + " needs a Boolean, not " + WithArticle(TypeNameOf(host, v)));
    return v.boolean();
  }

  void ExecIf(const Stmt& s) {
    for (const auto& b : s.branches) {
      if (Condition(*b.condition, "If")) {
        Scope scope(this);
        return Exec(b.body);
      }
    }
    if (s.hasElse) {
      Scope scope(this);
      Exec(s.elseBlock);
    }
  }

  Value Number(const Expr& e, const char* what) {
    Value v = Eval(e);
    if (!IsNumber(v)) Fail(e.at, std::string(what) + " must be a number, not " + WithArticle(TypeNameOf(host, v)));
    return v;
  }

  void ExecFor(const Stmt& s) {
    Scope loop(this);
    const std::string& name = s.names[0];
    Variable* var;
    if (!s.typeName.empty()) {
      VarType type = TypeNamed(s.typeName, s.typeAt);
      if (type.basic != BasicType::Integer && type.basic != BasicType::Double)
        Fail(s.typeAt, "a For variable is an Integer or a Double, not " + WithArticle(type.Name()));
      Declare(name, s.nameAt[0], type, Default(type));
      var = &scopes.back().back();
    } else {
      var = Find(name);
      if (!var) Fail(s.nameAt[0], "unknown variable " + name + " (write For " + name + " As Integer = ...)");
      if (var->type.basic != BasicType::Integer && var->type.basic != BasicType::Double)
        Fail(s.nameAt[0], name + " is " + WithArticle(var->type.Name()) + "; a For variable is an Integer or a Double");
    }
    // `var` stays put: the body declares only in scopes of its own.
    var->value = Convert(Number(*s.value, "the start of a For"), var->type, name, s.value->at);
    double limit = NumberOf(Number(*s.limit, "the end of a For"));
    double step = s.step ? NumberOf(Number(*s.step, "Step")) : 1;
    if (step == 0) Fail(s.step->at, "Step 0 would never end the loop");
    if (var->type.basic == BasicType::Integer && (step != std::floor(step) || std::fabs(step) > 2147483647.0))
      Fail(s.step->at, "an Integer loop takes a whole Step within the Integer range");
    for (;;) {
      double current = NumberOf(var->value);
      if (step > 0 ? current > limit : current < limit) break;
      {
        Scope body(this);
        Exec(s.body);
      }
      if (var->type.basic == BasicType::Integer) {
        int64_t next = static_cast<int64_t>(var->value.integer()) + static_cast<int64_t>(step);
        if (next > INT32_MAX || next < INT32_MIN) break;  // past the end of the Integer range
        var->value = Value::Integer(static_cast<int32_t>(next));
      } else {
        var->value = Value::Double(var->value.real() + step);
      }
    }
  }

  // ------------------------------------------------------------ objects

  Value NewObject(const std::string& className, const std::vector<ExprPtr>& argExprs, Location at) {
    std::vector<Value> args = EvalArgs(argExprs);
    if (SameName(className, "Window")) {
      if (!args.empty()) Fail(at, "New Window takes no arguments");
      return Value::AdoptObject(host.NewWindow(true));
    }
    if (SameName(className, "MemoryBlock")) {
      if (args.size() != 1) Fail(at, "New MemoryBlock takes 1 argument, the size in bytes");
      return NewMemoryBlockChecked(host, args[0], at);
    }
    if (SameName(className, "FolderItem")) Fail(at, "a FolderItem comes from GetFolderItem(path), not New");
    if (!host.FindClass(className)) Fail(at, "unknown class " + className);
    if (!args.empty()) Fail(at, "New " + className + " takes no arguments");
    return Value::AdoptObject(host.NewInstance(className));
  }

  // `done` is what a message says was done to Nil: "called", "read", "assigned".
  HostObject ObjectFor(const Value& v, const std::string& member, const char* done, Location at) {
    if (v.type() != BasicType::Object)
      Fail(at, WithArticle(TypeNameOf(host, v)) + " has no members: cannot use " + member + " on it");
    if (!v.object()) Fail(at, member + " " + done + " on Nil");
    return v.object();
  }

  Value Invoke(const Candidate& c, HostObject self, const std::vector<Value>& args, bool wantResult, Location at) {
    if (wantResult && c.declaration->result == BasicType::None)
      Fail(at, c.declaration->name + " does not return a value");
    Value result = host.Invoke(c.function, *c.declaration, self, self == nullptr, args);
    return result;
  }

  // Reads obj.name, or calls obj.name(args).
  Value Member(const Value& objectValue, const std::string& name, const std::vector<Value>& args, bool hasArgs,
               bool wantResult, Location at) {
    HostObject self = ObjectFor(objectValue, name, hasArgs || !wantResult ? "called" : "read", at);
    ObjectKind kind = host.KindOf(self);
    if (IsHostMember(kind, name)) {
      Value v = CallHostMember(host, self, name, args, at);
      if (wantResult && v.type() == BasicType::None) Fail(at, name + " does not return a value");
      return v;
    }
    if (const PropertyRecord* p = members.Property(self, name)) {
      if (!args.empty()) Fail(at, name + " is a property and takes no arguments");
      if (!wantResult) Fail(at, name + " is a property; a statement cannot only read it");
      Value v;
      std::string error;
      if (!host.TryGet(self, p->name, &v, &error)) Fail(at, error);
      return v;
    }
    auto methods = members.Methods(self, name);
    if (methods.empty()) Fail(at, WithArticle(TypeNameOf(host, objectValue)) + " has no member " + name);
    return Invoke(members.Choose(methods, name, args, at), self, args, wantResult, at);
  }

  void SetMember(const Value& objectValue, const std::string& name, const Value& v, Location at, Location valueAt) {
    HostObject self = ObjectFor(objectValue, name, "assigned", at);
    if (IsHostMember(host.KindOf(self), name)) Fail(at, name + " is read-only");
    if (const PropertyRecord* p = members.Property(self, name)) {
      std::string typeName = p->typeName ? p->typeName : "";
      VarType t = {rbhost::BasicTypeOf(typeName), typeName};
      if (!p->setter) Fail(at, name + " is read-only");
      Value converted = Convert(v, t, name, valueAt);
      std::string error;
      if (!host.TrySet(self, p->name, converted, &error)) Fail(at, error);
      return;
    }
    auto methods = members.Methods(self, name);
    for (const Candidate* c : methods) {
      if (!c->declaration->parameters.empty() || c->declaration->result == BasicType::None) continue;
      if (!c->method->setter) Fail(at, name + " is read-only");
      VarType t = {c->declaration->result, c->declaration->resultTypeName};
      Value converted = Convert(v, t, name, valueAt);
      std::string error;
      if (!host.TrySet(self, name, converted, &error)) Fail(at, error);
      return;
    }
    if (!methods.empty()) Fail(at, name + " is a method and cannot be assigned");
    Fail(at, WithArticle(TypeNameOf(host, objectValue)) + " has no member " + name);
  }

  // A global name used as a value or called.
  Value Global(const std::string& name, const std::vector<Value>& args, bool hasArgs, bool wantResult, Location at) {
    if (IsBuiltinFunction(name)) return CallBuiltinFunction(host, name, args, at);
    auto methods = members.Globals(name);
    if (methods.empty()) {
      if (SameName(name, "System")) Fail(at, "System is an object; use one of its members, such as System.Username");
      Fail(at, std::string(hasArgs ? "unknown method " : "unknown name ") + name);
    }
    return Invoke(members.Choose(methods, name, args, at), nullptr, args, wantResult, at);
  }

  // ------------------------------------------------------------ expressions

  std::vector<Value> EvalArgs(const std::vector<ExprPtr>& exprs) {
    std::vector<Value> args;
    args.reserve(exprs.size());
    for (const auto& e : exprs) args.push_back(Eval(*e));
    return args;
  }

  Value CallTarget(const Expr& target, const std::vector<Value>& args, bool wantResult, bool asStatement) {
    if (target.kind == Expr::Kind::Name) {
      if (Find(target.name)) {
        Fail(target.at, target.name + " is a variable, not a method" +
                            (asStatement ? " (assign it with " + target.name + " = ...)" : ""));
      }
      return Global(target.name, args, !args.empty() || !asStatement, wantResult, target.at);
    }
    if (target.kind == Expr::Kind::Member) {
      Value object = Eval(*target.target);
      return Member(object, target.name, args, true, wantResult, target.at);
    }
    Fail(target.at, "only a method can be called");
  }

  Value CallExpr(const Expr& call, bool wantResult) {
    std::vector<Value> args = EvalArgs(call.args);
    return CallTarget(*call.target, args, wantResult, false);
  }

  Value Eval(const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Integer: return Value::Integer(e.integer);
      case Expr::Kind::Double: return Value::Double(e.real);
      case Expr::Kind::String: return MakeString(host, e.name);
      case Expr::Kind::Boolean: return Value::Boolean(e.boolean);
      case Expr::Kind::Nil: return Value::NilObject();
      case Expr::Kind::Name: {
        if (Variable* v = Find(e.name)) return v->value;
        if (SameName(e.name, "System")) return Value::RetainObject(host.SystemObject());
        return Global(e.name, {}, false, true, e.at);
      }
      case Expr::Kind::Member: {
        Value object = Eval(*e.target);
        return Member(object, e.name, {}, false, true, e.at);
      }
      case Expr::Kind::Call: return CallExpr(e, true);
      case Expr::Kind::New: return NewObject(e.name, e.args, e.at);
      case Expr::Kind::Unary: return Unary(e);
      case Expr::Kind::IsNil: {
        Value v = Eval(*e.target);
        if (v.type() != BasicType::Object)
          Fail(e.at, "Is Nil tests an object, not " + WithArticle(TypeNameOf(host, v)));
        return Value::Boolean(v.object() == nullptr);
      }
      case Expr::Kind::Binary: return Binary(e);
    }
    Fail(e.at, "cannot evaluate this");
  }

  Value Unary(const Expr& e) {
    Value v = Eval(*e.target);
    if (e.name == "-") {
      if (v.type() == BasicType::Integer) return Value::Integer(Wrap(-static_cast<int64_t>(v.integer())));
      if (v.type() == BasicType::Double) return Value::Double(-v.real());
      Fail(e.at, "cannot negate " + WithArticle(TypeNameOf(host, v)));
    }
    if (v.type() == BasicType::Boolean) return Value::Boolean(!v.boolean());
    if (v.type() == BasicType::Integer) return Value::Integer(~v.integer());
    Fail(e.at, "Not takes a Boolean or an Integer, not " + WithArticle(TypeNameOf(host, v)));
  }

  [[noreturn]] void OperandError(const Expr& e, const Value& a, const Value& b) {
    Fail(e.at, "cannot apply " + (e.name.size() > 2 || std::isalpha(static_cast<unsigned char>(e.name[0])) ? e.name : "\"" + e.name + "\"") +
                   " to " + WithArticle(TypeNameOf(host, a)) + " and " + WithArticle(TypeNameOf(host, b)));
  }

  Value Concatenate(const std::string& a, const std::string& b, Location at) {
    if (a.size() + b.size() > kMaxBytes) Fail(at, "the string would be longer than " + std::to_string(kMaxBytes) + " bytes");
    return MakeString(host, a + b);
  }

  Value Binary(const Expr& e) {
    const std::string& op = e.name;
    Value a = Eval(*e.target);
    if (op == "and" || op == "or") {
      if (a.type() == BasicType::Boolean) {
        // Short-circuit, as BASIC evaluates And and Or.
        if (op == "and" && !a.boolean()) return Value::Boolean(false);
        if (op == "or" && a.boolean()) return Value::Boolean(true);
        Value b = Eval(*e.right);
        if (b.type() != BasicType::Boolean) OperandError(e, a, b);
        return b;
      }
      Value b = Eval(*e.right);
      if (a.type() != BasicType::Integer || b.type() != BasicType::Integer) OperandError(e, a, b);
      return Value::Integer(op == "and" ? (a.integer() & b.integer()) : (a.integer() | b.integer()));
    }
    Value b = Eval(*e.right);
    if (op == "&") {
      std::string x, y;
      if (!TextOf(host, a, &x) || !TextOf(host, b, &y)) OperandError(e, a, b);
      return Concatenate(x, y, e.at);
    }
    if (op == "+" && a.type() == BasicType::String && b.type() == BasicType::String)
      return Concatenate(host.Text(a), host.Text(b), e.at);
    if (op == "+" || op == "-" || op == "*" || op == "/" || op == "mod") {
      if (!IsNumber(a) || !IsNumber(b)) OperandError(e, a, b);
      bool integers = a.type() == BasicType::Integer && b.type() == BasicType::Integer;
      if (op == "/") return Value::Double(NumberOf(a) / NumberOf(b));
      if (integers) {
        int64_t x = a.integer(), y = b.integer();
        if (op == "+") return Value::Integer(Wrap(x + y));
        if (op == "-") return Value::Integer(Wrap(x - y));
        if (op == "*") return Value::Integer(Wrap(x * y));
        if (y == 0) Fail(e.at, "Mod by zero");
        return Value::Integer(Wrap(x % y));
      }
      double x = NumberOf(a), y = NumberOf(b);
      if (op == "+") return Value::Double(x + y);
      if (op == "-") return Value::Double(x - y);
      if (op == "*") return Value::Double(x * y);
      if (y == 0) Fail(e.at, "Mod by zero");
      return Value::Double(std::fmod(x, y));
    }
    if (op == "is") {
      if (a.type() != BasicType::Object || b.type() != BasicType::Object) OperandError(e, a, b);
      return Value::Boolean(a.object() == b.object());
    }
    // Comparisons.
    int order;
    if (IsNumber(a) && IsNumber(b)) {
      double x = NumberOf(a), y = NumberOf(b);
      order = x < y ? -1 : (x > y ? 1 : 0);
      if (std::isnan(x) || std::isnan(y)) return Value::Boolean(op == "<>");
    } else if (a.type() == BasicType::String && b.type() == BasicType::String) {
      order = CompareText(host.Text(a), host.Text(b));
    } else if ((a.type() == BasicType::Boolean && b.type() == BasicType::Boolean) ||
               (a.type() == BasicType::Object && b.type() == BasicType::Object)) {
      if (op != "=" && op != "<>") OperandError(e, a, b);
      bool same = a.type() == BasicType::Boolean ? a.boolean() == b.boolean() : a.object() == b.object();
      return Value::Boolean(op == "=" ? same : !same);
    } else {
      OperandError(e, a, b);
    }
    if (op == "=") return Value::Boolean(order == 0);
    if (op == "<>") return Value::Boolean(order != 0);
    if (op == "<") return Value::Boolean(order < 0);
    if (op == ">") return Value::Boolean(order > 0);
    if (op == "<=") return Value::Boolean(order <= 0);
    return Value::Boolean(order >= 0);
  }
};

Evaluator::Evaluator(rbhost::Host& host, std::function<void(const std::string&)> print)
    : state_(std::make_unique<State>(host, std::move(print))) {}

Evaluator::~Evaluator() = default;

void Evaluator::Run(const Program& program) {
  state_->scopes.clear();
  State::Scope top(state_.get());
  state_->Exec(program.statements);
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
  } catch (const std::bad_alloc&) {
    *error = "0:0: out of memory";
  }
  return false;
}

}  // namespace basic
