/*
 * Wraps an IDispatch object as a dual interface whose custom vtable methods are built at run time
 * from an InterfaceDesc. vtableOf builds one shared vtable per interface description, in which the
 * IUnknown and IDispatch entries forward to the inner object. Each method slot gets a thunk that
 * hands the caller's raw argument words to callSlot, which packs them into VARIANTs and calls the
 * inner Invoke with the method's dispid. exposeDual allocates a DualObject whose first field is
 * that vtable pointer, so the struct's address serves as the interface pointer.
 */
#include "interfaces/com/dual_object.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace zirok::interfaces::windows {

namespace {

// vtable must stay the first field, because callers reach the methods through the object's first
// pointer. references starts at 1 for the pointer exposeDual returns, and inner is released when
// the count reaches zero.
struct DualObject {
    const void* const* vtable;
    std::atomic<ULONG> references{1};
    IDispatch* inner;
    const InterfaceDesc* itf;
    std::vector<IID> iids;
    platform::com::OtherInterfaces others;
};

// Maps a parameter kind to its VARIANT type; None becomes VT_EMPTY.
VARTYPE vtOf(ParamKind kind) {
    switch (kind) {
        case ParamKind::Long:
            return VT_I4;
        case ParamKind::Bool:
            return VT_BOOL;
        case ParamKind::BStr:
            return VT_BSTR;
        case ParamKind::Currency:
            return VT_CY;
        case ParamKind::Dispatch:
            return VT_DISPATCH;
        case ParamKind::None:
            break;
    }
    return VT_EMPTY;
}

// One vtable call: its arguments as the caller pushed them, one machine
// word each (a currency takes two words on 32-bit Windows), become a call
// of the object's own Invoke, and the result goes to the [out, retval]
// pointer.
HRESULT callSlot(DualObject* self, int slot, const std::uintptr_t* words) {
    // With duplicate slots the last description wins, since the loop does not stop early; an
    // unknown slot returns E_NOTIMPL without reading any word.
    const MethodDesc* m = nullptr;
    for (const MethodDesc& candidate : self->itf->methods)
        if (candidate.slot == slot) m = &candidate;
    if (!m) return E_NOTIMPL;
    const auto params = m->params();
    std::vector<VARIANT> args(params.size());
    std::size_t w = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
        // DISPPARAMS holds arguments in reverse order, so the first declared parameter goes into
        // the last VARIANT.
        VARIANT& v = args[params.size() - 1 - i];
        VariantInit(&v);
        const ParamDesc& p = params[i];
        // A by-reference parameter is one pointer word, passed on as a VT_BYREF variant so Invoke
        // writes straight into the caller's storage.
        if (p.byRef) {
            void* target = reinterpret_cast<void*>(words[w++]);
            if (!target) return E_POINTER;
            // An [out] text arrives undefined; it must not be read as one.
            if (p.kind == ParamKind::BStr) *static_cast<BSTR*>(target) = nullptr;
            V_VT(&v) = static_cast<VARTYPE>(vtOf(p.kind) | VT_BYREF);
            V_BYREF(&v) = target;
            continue;
        }
        V_VT(&v) = vtOf(p.kind);
        switch (p.kind) {
            case ParamKind::Long:
                // Only the low 32 bits are kept, dropping whatever the upper half of a 64-bit word
                // holds.
                V_I4(&v) = static_cast<LONG>(static_cast<std::int32_t>(words[w++]));
                break;
            case ParamKind::Bool:
                // A VARIANT_BOOL is 16 bits, so only the low half-word is kept.
                V_BOOL(&v) = static_cast<VARIANT_BOOL>(static_cast<std::int16_t>(words[w++]));
                break;
            case ParamKind::BStr:
                V_BSTR(&v) = reinterpret_cast<BSTR>(words[w++]);  // borrowed, never freed
                break;
            case ParamKind::Dispatch:
                V_DISPATCH(&v) = reinterpret_cast<IDispatch*>(words[w++]);  // borrowed
                break;
            case ParamKind::Currency:
                if constexpr (sizeof(std::uintptr_t) == 8) {
                    V_CY(&v).int64 = static_cast<LONGLONG>(words[w++]);
                } else {
                    // On 32-bit Windows a by-value currency spans two words with the low half
                    // first, and it consumes both.
                    const std::uint64_t low = words[w];
                    const std::uint64_t high = words[w + 1];
                    V_CY(&v).int64 = static_cast<LONGLONG>(high << 32 | low);
                    w += 2;
                }
                break;
            case ParamKind::None:
                break;
        }
    }
    // The [out, retval] pointer is the word right after the last argument.
    void* resultTarget = m->hasResult() ? reinterpret_cast<void*>(words[w]) : nullptr;
    if (m->hasResult() && !resultTarget) return E_POINTER;
    // No named arguments are passed, so the named-argument pointer is null and its count is zero.
    DISPPARAMS dispParams{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = self->inner->Invoke(m->dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                     &dispParams, &result, nullptr, nullptr);
    if (SUCCEEDED(hr) && resultTarget) {
        const VARTYPE type = vtOf(m->result.kind);
        // Coerces the result in place to the declared type, so an inner method returning a
        // narrower integer still fills a LONG.
        hr = VariantChangeType(&result, &result, 0, type);
        if (SUCCEEDED(hr)) {
            switch (type) {
                case VT_I4:
                    *static_cast<LONG*>(resultTarget) = V_I4(&result);
                    break;
                case VT_BOOL:
                    *static_cast<VARIANT_BOOL*>(resultTarget) = V_BOOL(&result);
                    break;
                case VT_CY:
                    *static_cast<CY*>(resultTarget) = V_CY(&result);
                    break;
                case VT_BSTR:
                    *static_cast<BSTR*>(resultTarget) = V_BSTR(&result);
                    V_VT(&result) = VT_EMPTY;  // the caller owns the text now
                    break;
                default:
                    break;
            }
        }
    }
    // Frees whatever the result still owns; after a BSTR handoff it is VT_EMPTY and nothing is
    // freed.
    VariantClear(&result);
    return hr;
}

DualObject* self(void* object) {
    return static_cast<DualObject*>(object);
}

// IUnknown, IDispatch and every IID in iids return this same object with one more reference; other
// IIDs go to the others callback when one was given.
HRESULT STDMETHODCALLTYPE queryInterface(void* object, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    DualObject* o = self(object);
    bool known = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch);
    for (const IID& own : o->iids) known = known || IsEqualIID(iid, own);
    if (!known) return o->others ? o->others(iid, out) : E_NOINTERFACE;
    ++o->references;
    *out = object;
    return S_OK;
}
ULONG STDMETHODCALLTYPE addRef(void* object) {
    return ++self(object)->references;
}
ULONG STDMETHODCALLTYPE release(void* object) {
    DualObject* o = self(object);
    // When the last reference goes, this drops the wrapper's reference to inner and deletes the
    // wrapper; the value returned is the decremented count.
    const ULONG left = --o->references;
    if (left == 0) {
        o->inner->Release();
        delete o;
    }
    return left;
}
// The IDispatch members forward unchanged to inner, so late-bound callers see the inner object's
// type information and dispids.
HRESULT STDMETHODCALLTYPE getTypeInfoCount(void* object, UINT* count) {
    return self(object)->inner->GetTypeInfoCount(count);
}
HRESULT STDMETHODCALLTYPE getTypeInfo(void* object, UINT index, LCID lcid, ITypeInfo** info) {
    return self(object)->inner->GetTypeInfo(index, lcid, info);
}
HRESULT STDMETHODCALLTYPE getIdsOfNames(void* object, REFIID iid, LPOLESTR* names, UINT count,
                                        LCID lcid, DISPID* ids) {
    return self(object)->inner->GetIDsOfNames(iid, names, count, lcid, ids);
}
HRESULT STDMETHODCALLTYPE invoke(void* object, DISPID id, REFIID iid, LCID lcid, WORD flags,
                                 DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                 UINT* argumentError) {
    return self(object)->inner->Invoke(id, iid, lcid, flags, params, result, exception,
                                       argumentError);
}

// Only slots 1 to kMaxSlots get thunks; slotEntry returns null for a method outside that range.
constexpr int kMaxSlots = 96;

#if defined(__x86_64__) || defined(_M_X64)

// The Windows x64 convention passes every argument of these members (none
// is floating) in an integer register or stack slot of 8 bytes, and the
// caller cleans up: a thunk may take more words than the member has.
constexpr int kMaxWords = 12;

template <int Slot>
HRESULT STDMETHODCALLTYPE thunk(void* object, std::uintptr_t a0, std::uintptr_t a1,
                                std::uintptr_t a2, std::uintptr_t a3, std::uintptr_t a4,
                                std::uintptr_t a5, std::uintptr_t a6, std::uintptr_t a7,
                                std::uintptr_t a8, std::uintptr_t a9, std::uintptr_t a10,
                                std::uintptr_t a11) {
    // callSlot reads only as many of these words as the method's parameters and result need; the
    // rest hold whatever was in those registers and stack slots.
    const std::uintptr_t words[kMaxWords] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11};
    return callSlot(self(object), Slot, words);
}

template <std::size_t... S>
constexpr std::array<const void*, sizeof...(S)> thunks(std::index_sequence<S...>) {
    // Entry S serves slot S + 1, so lookups index the table by slot minus one.
    return {reinterpret_cast<const void*>(&thunk<static_cast<int>(S) + 1>)...};
}

const void* slotEntry(const MethodDesc& m) {
    static const auto table = thunks(std::make_index_sequence<kMaxSlots>{});
    return m.slot >= 1 && m.slot <= kMaxSlots ? table[m.slot - 1] : nullptr;
}

#else

// __stdcall: the member removes its own arguments from the stack, so each
// slot needs a thunk of exactly its arguments' size.
constexpr int kMaxWords = 14;

template <int Slot, class Words>
struct Thunk;
template <int Slot, std::size_t... I>
struct Thunk<Slot, std::index_sequence<I...>> {
    // Takes exactly one word per index in I, so the stack cleanup on return matches what the
    // caller pushed.
    static HRESULT STDMETHODCALLTYPE call(void* object, decltype(I, std::uintptr_t())... words) {
        // The trailing 0 keeps the array non-empty when the thunk takes no words.
        const std::uintptr_t all[] = {words..., 0};
        return callSlot(self(object), Slot, all);
    }
};

template <int Slot, std::size_t... W>
constexpr std::array<const void*, sizeof...(W)> thunksOfSlot(std::index_sequence<W...>) {
    return {reinterpret_cast<const void*>(&Thunk<Slot, std::make_index_sequence<W>>::call)...};
}

template <std::size_t... S>
constexpr std::array<std::array<const void*, kMaxWords + 1>, sizeof...(S)> thunks(
    std::index_sequence<S...>) {
    return {thunksOfSlot<static_cast<int>(S) + 1>(std::make_index_sequence<kMaxWords + 1>{})...};
}

const void* slotEntry(const MethodDesc& m) {
    static const auto table = thunks(std::make_index_sequence<kMaxSlots>{});
    // Counts the words the caller pushes: one per parameter, two for a currency passed by value,
    // and one for a result pointer. A method taking a Long and a currency and returning a result
    // needs 1 + 2 + 1 = 4 words, so it gets table[slot - 1][4].
    std::size_t words = m.hasResult() ? 1 : 0;
    for (const ParamDesc& p : m.params())
        words += !p.byRef && p.kind == ParamKind::Currency ? 2 : 1;
    if (m.slot < 1 || m.slot > kMaxSlots || words > kMaxWords) return nullptr;
    return table[m.slot - 1][words];
}

#endif

// The vtable of an interface, made once: IUnknown, IDispatch, then one
// entry per slot.
const void* const* vtableOf(const InterfaceDesc& itf) {
    // Tables are cached by InterfaceDesc address and not changed after the first fill; std::map
    // keeps its elements in place, so returned pointers stay valid as other interfaces are added.
    static std::mutex mutex;
    static std::map<const InterfaceDesc*, std::vector<const void*>> tables;
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<const void*>& table = tables[&itf];
    if (table.empty()) {
        table = {reinterpret_cast<const void*>(&queryInterface),
                 reinterpret_cast<const void*>(&addRef),
                 reinterpret_cast<const void*>(&release),
                 reinterpret_cast<const void*>(&getTypeInfoCount),
                 reinterpret_cast<const void*>(&getTypeInfo),
                 reinterpret_cast<const void*>(&getIdsOfNames),
                 reinterpret_cast<const void*>(&invoke)};
        // The first seven entries are IUnknown's three and IDispatch's four; method entries follow
        // at their vtableIndex, an index past the end is dropped, and any unfilled entry stays
        // null.
        table.resize(7 + itf.methods.size(), nullptr);
        for (const MethodDesc& m : itf.methods) {
            if (m.vtableIndex() < static_cast<int>(table.size()))
                table[static_cast<std::size_t>(m.vtableIndex())] = slotEntry(m);
        }
    }
    return table.data();
}

}  // namespace

IDispatch* exposeDual(IDispatch* inner, const InterfaceDesc& itf, std::vector<IID> iids,
                      platform::com::OtherInterfaces others) {
    // The new object keeps the caller's reference to inner without calling AddRef, and its own
    // count of 1 belongs to the returned pointer.
    auto* object =
        new DualObject{vtableOf(itf), {1}, inner, &itf, std::move(iids), std::move(others)};
    return reinterpret_cast<IDispatch*>(object);
}

}  // namespace zirok::interfaces::windows
