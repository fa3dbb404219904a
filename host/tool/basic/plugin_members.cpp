#include "plugin_members.h"

namespace basic {

namespace {

std::string Signature(const rbhost::Declaration& d) {
  std::string s = d.name + "(";
  for (size_t i = 0; i < d.parameters.size(); ++i)
    s += (i ? ", " : "") + d.parameters[i].name + " As " + d.parameters[i].typeName;
  return s + ")";
}

}  // namespace

std::vector<const Candidate*> PluginMembers::Methods(HostObject self, const std::string& name) const {
  return host_.MethodsNamed(self, name);
}

std::vector<const Candidate*> PluginMembers::Globals(const std::string& name) const {
  return host_.Members().GlobalMethods(name);
}

const PropertyRecord* PluginMembers::Property(HostObject self, const std::string& name) const {
  return host_.PropertyOf(self, name);
}

const Candidate& PluginMembers::Choose(const std::vector<const Candidate*>& candidates, const std::string& name,
                                       const std::vector<Value>& args, Location at) const {
  rbhost::OverloadChoice choice = rbhost::ChooseOverload(host_, candidates, args);
  if (choice.chosen) return *choice.chosen;
  const std::vector<const Candidate*>& sameCount = choice.sameCount;
  if (sameCount.empty()) {
    if (candidates.size() == 1) {
      size_t n = candidates[0]->declaration->parameters.size();
      Fail(at, name + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") + ", not " +
                   std::to_string(args.size()) + ": " + Signature(*candidates[0]->declaration));
    }
    std::string forms;
    for (const Candidate* c : candidates) forms += (forms.empty() ? "" : ", ") + Signature(*c->declaration);
    Fail(at, "no form of " + name + " takes " + std::to_string(args.size()) + " argument" +
                 (args.size() == 1 ? "" : "s") + " (it has " + forms + ")");
  }
  if (sameCount.size() == 1) {
    const auto& params = sameCount[0]->declaration->parameters;
    for (size_t i = 0; i < args.size(); ++i) {
      if (rbhost::Fit(host_, params[i], args[i]) == 0)
        Fail(at, "argument " + std::to_string(i + 1) + " (" + params[i].name + ") of " + name + " must be " +
                     WithArticle(params[i].typeName) + ", not " + WithArticle(TypeNameOf(host_, args[i])));
    }
  }
  std::string given;
  for (const auto& a : args) given += (given.empty() ? "" : ", ") + TypeNameOf(host_, a);
  std::string forms;
  for (const Candidate* c : sameCount) forms += (forms.empty() ? "" : ", ") + Signature(*c->declaration);
  Fail(at, "no form of " + name + " takes (" + given + "); it has " + forms);
}

}  // namespace basic
