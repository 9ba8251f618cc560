#pragma once
// The machine's one running wizard: a lock that only a program with an administrator's rights can
// take or fake, as every wizard has them.
//
// Where Windows offers private namespaces, the lock is a mutex in the namespace bound to the
// Administrators group: a program without an administrator's rights can neither open nor make the
// namespace, and no name outside it reaches the mutex. Where it does not (Wine), the lock is the
// first of a few named mutexes in the Global namespace that is a wizard's: each is made with the
// Administrators group as its owner, which no program without an administrator's rights can give
// an object; an object another program made first under a name (a mutex owned by another, an
// event, any other kind) is passed by for the next name. A wizard that takes a name also waits for
// every other name a wizard holds, so that a name freed meanwhile makes no second wizard.

#include <functional>
#include <memory>

#include "framework/System.h"

// The Global names of the lock where there are no private namespaces, in the order they are tried
// (Index from 0; the first is the one the wizard has always used).
inline constexpr Integer WizardLockNameCount = 8;
String WizardLockName(Integer Index);
// Whether the lock is kept in a private namespace on this system (not under Wine).
bool WizardLockInPrivateNamespace();

class TWizardLock {
 public:
  TWizardLock();
  // Lets the lock go; on the thread that took it (a mutex is its taker's).
  ~TWizardLock();
  TWizardLock(const TWizardLock&) = delete;
  TWizardLock& operator=(const TWizardLock&) = delete;
  // Takes the lock, waiting at most WaitMs for the wizard that holds it to end (one that ended
  // without letting it go counts as ended); Waiting is called between waits, and its true ends the
  // wait. Empty once held, else why not, in Turkish: what holds it, or what to do.
  String Claim(Cardinal WaitMs, const std::function<bool()>& Waiting);
  bool Held() const;

 private:
  struct TState;
  std::unique_ptr<TState> F;
};
