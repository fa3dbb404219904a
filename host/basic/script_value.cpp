#include "script_value.h"

#include <atomic>
#include <new>
#include <thread>

#include "classes.h"
#include "runtime.h"

namespace basic {

namespace {

const std::string kEmpty;

// Text records come from chunks of many, not one heap block each: a
// program that keeps many strings (an array of them) would otherwise pay
// the heap once per string, and Windows' heap under Wine is slow. A chunk
// goes back to the heap once none of its records is live, but for one kept
// to spare a loop that makes and drops a string each turn. One pool for
// every thread, under a spin lock, as a value may be dropped on another
// thread than made it; it has no destructor, so a value that outlives main
// still finds it.
//
// Under AddressSanitizer every record is a heap block of its own, so that a
// record used after it was given back is caught, not hidden in a chunk.
#if defined(__SANITIZE_ADDRESS__)
#define RB_TEXT_RECORDS_ALONE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RB_TEXT_RECORDS_ALONE 1
#endif
#endif
class TextPool {
 public:
  TextRep* Take(std::string&& text) {
#ifdef RB_TEXT_RECORDS_ALONE
    return new TextRep{1, std::move(text)};
#endif
    Lock();
    Chunk* c = open_;
    if (!c) {
      c = new (std::nothrow) Chunk;
      if (!c) {
        Unlock();
        throw std::bad_alloc();
      }
      for (size_t i = 0; i < kSlots; ++i) {
        c->slots[i].chunk = c;
        c->slots[i].next = i + 1 < kSlots ? &c->slots[i + 1] : nullptr;
      }
      c->free = c->slots;
      Link(c);
    }
    Slot* s = c->free;
    c->free = s->next;
    ++c->live;
    if (c == spare_) spare_ = nullptr;
    if (!c->free) Unlink(c);
    Unlock();
    return new (s->bytes) TextRep{1, std::move(text)};
  }
  void Give(TextRep* rep) {
#ifdef RB_TEXT_RECORDS_ALONE
    delete rep;
    return;
#endif
    rep->~TextRep();
    Slot* s = reinterpret_cast<Slot*>(rep);
    Chunk* dead = nullptr;
    Lock();
    Chunk* c = s->chunk;
    if (!c->free) Link(c);  // it was full
    s->next = c->free;
    c->free = s;
    if (--c->live == 0) {
      if (spare_ && spare_ != c) {
        Unlink(c);
        dead = c;
      } else {
        spare_ = c;
      }
    }
    Unlock();
    delete dead;
  }

 private:
  struct Chunk;
  struct Slot {
    alignas(TextRep) unsigned char bytes[sizeof(TextRep)];  // first, so a TextRep* is its Slot*
    Chunk* chunk;
    Slot* next;  // while free
  };
  static constexpr size_t kSlots = 128;
  struct Chunk {
    Chunk* prev = nullptr;  // among the chunks with a free record
    Chunk* next = nullptr;
    Slot* free = nullptr;
    size_t live = 0;
    Slot slots[kSlots];
  };

  void Lock() {
    while (lock_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  void Unlock() { lock_.clear(std::memory_order_release); }
  // The newest first, so that a record freed is the next one taken.
  void Link(Chunk* c) {
    c->prev = nullptr;
    c->next = open_;
    if (open_) open_->prev = c;
    open_ = c;
  }
  void Unlink(Chunk* c) {
    if (c->prev) c->prev->next = c->next;
    else open_ = c->next;
    if (c->next) c->next->prev = c->prev;
    c->prev = c->next = nullptr;
  }

  std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
  Chunk* open_ = nullptr;
  Chunk* spare_ = nullptr;  // the one empty chunk kept
};

TextPool gTextPool;

TextPool& Pool() { return gTextPool; }

}  // namespace

Val Val::String(std::string text) {
  Val v(Kind::String, 0);
  if (!text.empty()) v.bits_.string = Pool().Take(std::move(text));
  return v;
}

Val Val::Object(rbhost::Host& host, HostObject o, bool retain) {
  Val v(Kind::Object, 0);
  if (!o) return v;
  if (retain) host.Retain(o);
  v.bits_.object = new ObjectRep{1, o, &host};
  return v;
}

Val Val::Array(ArrayRep* adopted) {
  Val v(Kind::Array, 0);
  v.bits_.array = adopted;
  return v;
}

Val Val::Instance(InstanceRep* adopted) {
  Val v(Kind::Instance, 0);
  v.bits_.instance = adopted;
  return v;
}

ArrayRep::ArrayRep(Runtime& rt) : runtime(rt) { rt.Adopt(this); }

ArrayRep::~ArrayRep() { runtime.Forget(this); }

InstanceRep::InstanceRep(Runtime& rt, const ClassInfo* c) : runtime(rt), cls(c) { rt.Adopt(this); }

InstanceRep::~InstanceRep() {
  if (base) runtime.host().Release(base);
  runtime.Forget(this);
}

const std::string& Val::text() const { return bits_.string ? bits_.string->text : kEmpty; }

// The last reference has gone (Release has counted it): free what it held.
// The value is None first, so that a Destructor this runs sees it empty.
void Val::FreeLast() {
  Kind kind = kind_;
  kind_ = Kind::None;
  switch (kind) {
    case Kind::String: Pool().Give(bits_.string); break;
    case Kind::Object:
      bits_.object->host->Release(bits_.object->object);
      delete bits_.object;
      break;
    case Kind::Array: bits_.array->runtime.Free(bits_.array); break;
    case Kind::Instance: bits_.instance->runtime.Free(bits_.instance); break;
    default: break;
  }
}

std::string Type::Name() const {
  std::string name;
  switch (kind) {
    case Val::Kind::Integer: name = "Integer"; break;
    case Val::Kind::Double: name = single ? "Single" : "Double"; break;
    case Val::Kind::Int64: name = unsigned32 ? "UInt32" : "Int64"; break;
    case Val::Kind::Color: name = "Color"; break;
    case Val::Kind::Variant: name = "Variant"; break;
    case Val::Kind::Boolean: name = "Boolean"; break;
    case Val::Kind::String: name = "String"; break;
    case Val::Kind::Object: name = className; break;
    default: name = "nothing"; break;
  }
  return isArray ? name + "(" + std::string(static_cast<size_t>(dims - 1), ',') + ")" : name;
}

bool Type::Same(const Type& o) const {
  return kind == o.kind && single == o.single && unsigned32 == o.unsigned32 && isArray == o.isArray &&
         (!isArray || dims == o.dims) && (kind != Val::Kind::Object || rbhost::SameName(className, o.className));
}

Val DefaultOf(Runtime& rt, const Type& t) {
  if (t.isArray) {
    auto* a = new ArrayRep(rt);
    a->element = t.Element();
    if (t.dims > 1) a->bounds.assign(static_cast<size_t>(t.dims), -1);  // no elements in any dimension
    return Val::Array(a);
  }
  switch (t.kind) {
    case Val::Kind::Integer: return Val::Integer(0);
    case Val::Kind::Double: return Val::Double(0);
    case Val::Kind::Int64: return Val::Int64(0);
    case Val::Kind::Color: return Val::Color(0);
    case Val::Kind::Variant: return Val::NilObject();  // an empty Variant is Nil
    case Val::Kind::Boolean: return Val::Boolean(false);
    case Val::Kind::String: return Val::EmptyString();
    default: return Val::NilObject();
  }
}

rbhost::Value ToHost(rbhost::Host& host, const Val& v) {
  switch (v.kind()) {
    case Val::Kind::Integer: return rbhost::Value::Integer(v.integer());
    case Val::Kind::Double: return rbhost::Value::Double(v.real());
    case Val::Kind::Int64: return rbhost::Value::Double(v.number());
    case Val::Kind::Boolean: return rbhost::Value::Boolean(v.boolean());
    case Val::Kind::String:
      // "" is the nil string, as BASIC keeps it.
      return v.text().empty() ? rbhost::Value::NilString() : rbhost::Value::AdoptString(host, host.NewString(v.text()));
    case Val::Kind::Object: return rbhost::Value::RetainObject(host, v.object());
    case Val::Kind::Instance: return rbhost::Value::RetainObject(host, v.instance()->base);  // Nil without a plug-in base
    default: return rbhost::Value();
  }
}

Val FromHost(rbhost::Host& host, const rbhost::Value& v) {
  switch (v.type()) {
    case BasicType::Integer: return Val::Integer(v.integer());
    case BasicType::Double: return Val::Double(v.real());
    case BasicType::Boolean: return Val::Boolean(v.boolean());
    case BasicType::String: return Val::String(host.Text(v));
    case BasicType::Object: return Val::Object(host, v.object(), true);
    case BasicType::None: break;
  }
  return Val();
}

}  // namespace basic
