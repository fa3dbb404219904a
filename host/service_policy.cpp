#include "service_policy.h"

namespace rbhost {

ServicePolicy& ServicePolicy::Withhold(Service service) {
  withheld_.insert(service);
  return *this;
}

ServicePolicy& ServicePolicy::WithholdAll() {
  withholdAll_ = true;
  return *this;
}

ServicePolicy& ServicePolicy::AnswerNullForFirst(Service service, int count) {
  nullFirst_[static_cast<size_t>(service)] = count;
  return *this;
}

ServicePolicy& ServicePolicy::AnswerNil(Service service) {
  answerNil_.insert(service);
  return *this;
}

bool ServicePolicy::CountsStringReferences() const {
  return !withholdAll_ && !withheld_.count(Service::REALLockString) && !withheld_.count(Service::REALUnlockString);
}

bool ServicePolicy::CountsObjectReferences() const {
  return !withholdAll_ && !withheld_.count(Service::REALLockObject) && !withheld_.count(Service::REALUnlockObject);
}

bool ServicePolicy::Offers(Service service) {
  if (withholdAll_ || withheld_.count(service)) return false;
  int& nullFirst = nullFirst_[static_cast<size_t>(service)];
  if (nullFirst > 0) {
    --nullFirst;
    return false;
  }
  return true;
}

}  // namespace rbhost
