#include "plugin_members.h"

namespace basic {

using rbhost::ObjectKind;
using rbhost::Registration;
using rbhost::SameName;

namespace {

void AddMethods(const ClassRecord* record, std::vector<Candidate>* out) {
  for (int32_t i = 0; record->methods && i < record->methodCount; ++i) {
    const MethodRecord& m = record->methods[i];
    if (!m.declaration || !m.function) continue;
    if (auto d = rbhost::ParseDeclaration(m.declaration)) out->push_back(Candidate{&m, std::move(*d)});
  }
}

std::string Signature(const rbhost::Declaration& d) {
  std::string s = d.name + "(";
  for (size_t i = 0; i < d.parameters.size(); ++i)
    s += (i ? ", " : "") + d.parameters[i].name + " As " + d.parameters[i].typeName;
  return s + ")";
}

}  // namespace

PluginMembers::PluginMembers(rbhost::Host& host) : host_(host) {
  for (const auto& r : host.Registrations()) {
    if (r.kind != Registration::Kind::GlobalMethod || !r.methodRecord) continue;
    const MethodRecord& m = *r.methodRecord;
    if (!m.declaration || !m.function) continue;
    if (auto d = rbhost::ParseDeclaration(m.declaration)) globals_.push_back(Candidate{&m, std::move(*d)});
  }
}

const std::vector<Candidate>& PluginMembers::ListFor(HostObject self) {
  ObjectKind kind = host_.KindOf(self);
  const void* key = kind == ObjectKind::Instance ? static_cast<const void*>(host_.ClassOf(self))
                                                 : static_cast<const void*>(rbhost::ExtendedClassName(kind));
  auto it = byClass_.find(key);
  if (it != byClass_.end()) return it->second;
  std::vector<Candidate>& list = byClass_[key];
  if (kind == ObjectKind::Instance) {
    if (const ClassRecord* record = host_.ClassOf(self)) AddMethods(record, &list);
  } else {
    for (const auto& r : host_.Registrations()) {
      if (r.kind == Registration::Kind::Extension && r.classRecord->name &&
          SameName(r.classRecord->name, rbhost::ExtendedClassName(kind)))
        AddMethods(r.classRecord, &list);
    }
  }
  return list;
}

std::vector<const Candidate*> PluginMembers::Methods(HostObject self, const std::string& name) {
  std::vector<const Candidate*> found;
  for (const auto& c : ListFor(self)) {
    if (SameName(c.declaration.name, name)) found.push_back(&c);
  }
  return found;
}

std::vector<const Candidate*> PluginMembers::Globals(const std::string& name) {
  std::vector<const Candidate*> found;
  for (const auto& c : globals_) {
    if (SameName(c.declaration.name, name)) found.push_back(&c);
  }
  return found;
}

const PropertyRecord* PluginMembers::Property(HostObject self, const std::string& name) {
  if (host_.KindOf(self) != ObjectKind::Instance) return nullptr;
  const ClassRecord* record = host_.ClassOf(self);
  for (int32_t i = 0; record && record->properties && i < record->propertyCount; ++i) {
    const PropertyRecord& p = record->properties[i];
    if (p.name && SameName(p.name, name)) return &p;
  }
  return nullptr;
}

int PluginMembers::Fit(rbhost::BasicType type, const std::string& typeName, const Value& v) {
  switch (type) {
    case BasicType::Integer:
    case BasicType::Double:
      if (v.type() == type) return 2;
      return IsNumber(v) ? 1 : 0;
    case BasicType::Boolean: return v.type() == BasicType::Boolean ? 2 : 0;
    case BasicType::String:
      if (v.type() == BasicType::String) return 2;
      return v.type() == BasicType::Object && !v.object() ? 1 : 0;
    case BasicType::Object:
      if (v.type() != BasicType::Object) return 0;
      if (!v.object()) return 1;
      return ObjectIsA(host_, v.object(), typeName) ? 2 : 0;
    case BasicType::None: return 0;
  }
  return 0;
}

const Candidate& PluginMembers::Choose(const std::vector<const Candidate*>& candidates, const std::string& name,
                                       const std::vector<Value>& args, Location at) {
  const Candidate* best = nullptr;
  int bestScore = -1;
  std::vector<const Candidate*> sameCount;
  for (const Candidate* c : candidates) {
    const auto& params = c->declaration.parameters;
    if (params.size() != args.size()) continue;
    sameCount.push_back(c);
    int score = 0;
    for (size_t i = 0; i < args.size() && score >= 0; ++i) {
      int fit = Fit(params[i].type, params[i].typeName, args[i]);
      score = fit == 0 ? -1 : score + fit;
    }
    if (score > bestScore) {
      bestScore = score;
      best = c;
    }
  }
  if (best) return *best;
  if (sameCount.empty()) {
    if (candidates.size() == 1) {
      size_t n = candidates[0]->declaration.parameters.size();
      Fail(at, name + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") + ", not " +
                   std::to_string(args.size()) + ": " + Signature(candidates[0]->declaration));
    }
    std::string forms;
    for (const Candidate* c : candidates) forms += (forms.empty() ? "" : ", ") + Signature(c->declaration);
    Fail(at, "no form of " + name + " takes " + std::to_string(args.size()) + " argument" +
                 (args.size() == 1 ? "" : "s") + " (it has " + forms + ")");
  }
  if (sameCount.size() == 1) {
    const auto& params = sameCount[0]->declaration.parameters;
    for (size_t i = 0; i < args.size(); ++i) {
      if (Fit(params[i].type, params[i].typeName, args[i]) == 0)
        Fail(at, "argument " + std::to_string(i + 1) + " (" + params[i].name + ") of " + name + " must be " +
                     WithArticle(params[i].typeName) + ", not " + WithArticle(TypeNameOf(host_, args[i])));
    }
  }
  std::string given;
  for (const auto& a : args) given += (given.empty() ? "" : ", ") + TypeNameOf(host_, a);
  std::string forms;
  for (const Candidate* c : sameCount) forms += (forms.empty() ? "" : ", ") + Signature(c->declaration);
  Fail(at, "no form of " + name + " takes (" + given + "); it has " + forms);
}

}  // namespace basic
