/*
 * Bridges the platform's Dispatch interface and COM's IDispatch in both directions. ComClient
 * wraps an IDispatch that a caller hands in, so the code can call it through Dispatch. ComDispatch
 * is the IDispatch handed out for a Dispatch implementation: it turns the incoming VARIANT
 * arguments into Variants and writes out values back. toVariant and fromVariant carry values
 * across, narrowing COM's numeric types to 32-bit integers or currency. Each live ComDispatch
 * holds one module lock, counted in a shared atomic that moduleReferences reports.
 */
#include "platform/windows/com_dispatch.hpp"

#include <atomic>
#include <exception>

#include "platform/unicode_text.hpp"

namespace zirok::platform::com {

namespace {

// Counts module locks: one for each live ComDispatch, plus each lockModule call not yet matched by
// unlockModule.
std::atomic<long> gReferences{0};

// A null BSTR is COM's empty string. The length comes from SysStringLen, so embedded nulls
// survive.
std::u16string fromBstr(BSTR text) {
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text))
                : std::u16string();
}

// Allocates by length, so embedded nulls are kept; whoever receives the BSTR must free it.
BSTR toBstr(const std::u16string& text) {
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                             static_cast<UINT>(text.size()));
}

// Raises the type-mismatch error that both directions of conversion use for a value that cannot
// cross.
[[noreturn]] void mismatch(const char* what) {
    throw AutomationError(hresult::kTypeMismatch, what);
}

// A caller's IDispatch: the control object's event sink.
class ComClient final : public Dispatch {
  public:
    // Holds its own reference for its whole life and gives it up in the destructor; copying is
    // deleted so the count stays balanced.
    explicit ComClient(IDispatch* dispatch) : dispatch_(dispatch) { dispatch_->AddRef(); }
    ~ComClient() override { dispatch_->Release(); }
    ComClient(const ComClient&) = delete;
    ComClient& operator=(const ComClient&) = delete;

    IDispatch* get() const { return dispatch_; }

    // Copies the name so it is null-terminated and writable as an LPOLESTR. Any failure, not only
    // an unknown name, becomes nothing.
    std::optional<DispId> getIdsOfNames(std::u16string_view name) const override {
        std::u16string text(name);
        auto* names = reinterpret_cast<LPOLESTR>(text.data());
        DISPID id = DISPID_UNKNOWN;
        if (FAILED(dispatch_->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id)))
            return std::nullopt;
        return id;
    }

    // Out arguments go as typed references (VT_I4 | VT_BYREF and so on), the
    // form a control object's type-library based dispatch expects.
    Variant invoke(DispId id, unsigned kind, std::vector<Variant>& args) override {
        // IDispatch::Invoke takes its arguments last to first, so args[i] goes into values[n-1-i].
        // stores[i] holds the value that a by-reference argument points at. Both vectors are sized
        // once, which keeps those pointers valid.
        const std::size_t n = args.size();
        std::vector<VARIANT> values(n);
        std::vector<VARIANT> stores(n);
        for (auto& v : values) VariantInit(&v);
        for (auto& v : stores) VariantInit(&v);
        // A slot marked VT_BYREF only points into stores and owns nothing, so it is skipped; each
        // store is cleared once.
        auto clearAll = [&] {
            for (auto& v : values)
                if (!(V_VT(&v) & VT_BYREF)) VariantClear(&v);
            for (auto& v : stores) VariantClear(&v);
        };
        try {
            for (std::size_t i = 0; i < n; ++i) {
                // With three arguments, args[0] lands in values[2] and args[2] in values[0].
                VARIANT& slot = values[n - 1 - i];
                if (!args[i].isByRef()) {
                    fromVariant(args[i], slot);
                    continue;
                }
                VARIANT& store = stores[i];
                fromVariant(args[i].value(), store);
                // Typed references are built for these four types only; a store of any other type
                // is passed as a VARIANT reference to the whole store.
                switch (V_VT(&store)) {
                    case VT_I4:
                        V_I4REF(&slot) = &V_I4(&store);
                        break;
                    case VT_BOOL:
                        V_BOOLREF(&slot) = &V_BOOL(&store);
                        break;
                    case VT_BSTR:
                        V_BSTRREF(&slot) = &V_BSTR(&store);
                        break;
                    case VT_CY:
                        V_CYREF(&slot) = &V_CY(&store);
                        break;
                    default:
                        // continue skips the line after the switch, which would otherwise mark the
                        // slot as a reference to the store's own type.
                        V_VARIANTREF(&slot) = &store;
                        V_VT(&slot) = VT_VARIANT | VT_BYREF;
                        continue;
                }
                V_VT(&slot) = static_cast<VARTYPE>(V_VT(&store) | VT_BYREF);
            }
        } catch (...) {
            // A conversion that fails part way leaves the earlier slots filled, so they are
            // released before the error goes on.
            clearAll();
            throw;
        }
        // No named arguments: the callee sees n positional ones.
        DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(n), 0};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO exception{};
        UINT argumentError = 0;
        const HRESULT hr =
            dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, static_cast<WORD>(kind), &params,
                              &result, &exception, &argumentError);
        // Whatever the callee put into the exception record is released at once; SysFreeString
        // ignores null fields. Only hr goes into the error thrown below.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        Variant answer;
        try {
            if (SUCCEEDED(hr)) {
                // Out values are copied back into the caller's Variants only on success, and
                // before the stores are cleared.
                for (std::size_t i = 0; i < n; ++i)
                    if (args[i].isByRef()) args[i].store(toVariant(stores[i]));
                answer = toVariant(result);
            }
        } catch (...) {
            VariantClear(&result);
            clearAll();
            throw;
        }
        VariantClear(&result);
        clearAll();
        // Cleanup comes first so a failed call holds on to nothing; the HRESULT travels in the
        // AutomationError.
        if (FAILED(hr)) throw AutomationError(hr, "the control object refused the call");
        return answer;
    }

  private:
    IDispatch* dispatch_;
};

// The COM object handed out for a Dispatch. It starts with one reference, owned by whoever
// receives it from exposeDispatch, and deletes itself when Release brings the count to zero.
class ComDispatch final : public IDispatch {
  public:
    ComDispatch(std::shared_ptr<Dispatch> dispatch, ITypeInfo* typeInfo, std::vector<IID> iids,
                OtherInterfaces others)
        : dispatch_(std::move(dispatch)),
          typeInfo_(typeInfo),
          iids_(std::move(iids)),
          others_(std::move(others)) {
        // The type info is optional; when given, it is kept alive for the object's life. The
        // module lock taken here is released in the destructor.
        if (typeInfo_) typeInfo_->AddRef();
        lockModule();
    }
    ~ComDispatch() {
        if (typeInfo_) typeInfo_->Release();
        unlockModule();
    }
    ComDispatch(const ComDispatch&) = delete;
    ComDispatch& operator=(const ComDispatch&) = delete;

    const std::shared_ptr<Dispatch>& dispatch() const { return dispatch_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IUnknown, IDispatch and each IID in iids_ are all answered with this same object. Other
        // IIDs go to others_ when it is set, and otherwise get E_NOINTERFACE.
        bool known = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch);
        for (const IID& extra : iids_) known = known || IsEqualIID(iid, extra);
        if (!known) return others_ ? others_(iid, object) : E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    // The count is atomic, so AddRef and Release may come from different threads. Release returns
    // the local copy because the object may already be deleted.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = typeInfo_ ? 1 : 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (!typeInfo_ || index != 0) return DISP_E_BADINDEX;
        typeInfo_->AddRef();
        *info = typeInfo_;
        return S_OK;
    }

    // Only member names resolve; the names of parameters do not, as there
    // are no named arguments.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (!names || !ids || count == 0) return E_INVALIDARG;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        try {
            // Only names[0] is looked up, and a null first name counts as empty. All ids were
            // preset to DISPID_UNKNOWN, so with count > 1 the parameter names stay unknown and the
            // call reports DISP_E_UNKNOWNNAME even when the member resolved.
            const auto id = dispatch_->getIdsOfNames(
                reinterpret_cast<const char16_t*>(names[0] ? names[0] : L""));
            if (id) {
                ids[0] = *id;
            } else {
                hr = DISP_E_UNKNOWNNAME;
            }
        } catch (...) {
            // No exception may cross the COM boundary.
            return E_UNEXPECTED;
        }
        return count > 1 ? DISP_E_UNKNOWNNAME : hr;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception,
                                     UINT* argumentError) override {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        // A null params is taken as a call with no arguments.
        if (!params) params = &none;
        if (params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
        const std::size_t n = params->cArgs;
        // Out values live here while the member runs; references point into it.
        std::vector<Variant> locals(n);
        std::vector<Variant> args;
        args.reserve(n);
        // Tracks the argument being converted, so a conversion error can name its position.
        std::size_t current = 0;
        try {
            for (current = 0; current < n; ++current) {
                const VARIANT& arg = params->rgvarg[n - 1 - current];
                if (V_VT(&arg) & VT_BYREF) {
                    VARIANT value;
                    VariantInit(&value);
                    // VariantCopyInd copies the referenced value, so the member works on a copy in
                    // locals. The caller's storage is written only after the member returns.
                    if (FAILED(VariantCopyInd(&value, const_cast<VARIANT*>(&arg))))
                        mismatch("bad by-reference argument");
                    try {
                        locals[current] = toVariant(value);
                    } catch (...) {
                        VariantClear(&value);
                        throw;
                    }
                    VariantClear(&value);
                    args.push_back(Variant::byRef(locals[current]));
                } else {
                    args.push_back(toVariant(arg));
                }
            }
            // Past the last argument, so an error from the member itself points at no argument
            // unless it names one.
            current = n;
            Variant answer = dispatch_->invoke(id, flags, args);
            for (std::size_t i = 0; i < n; ++i) {
                VARIANT& arg = params->rgvarg[n - 1 - i];
                // Only by-reference arguments are written back, and only after the member
                // succeeded.
                if (V_VT(&arg) & VT_BYREF) writeBack(locals[i], arg);
            }
            if (result) fromVariant(answer, *result);
            return S_OK;
        } catch (const AutomationError& e) {
            // Positions count from the first argument, but COM numbers them from the last: with n
            // = 3, a failure at position 0 reports argument error 2. A position at or past n
            // leaves argumentError untouched.
            const int position = e.argument() >= 0 ? e.argument() : static_cast<int>(current);
            if (argumentError && position < static_cast<int>(n))
                *argumentError = static_cast<UINT>(n - 1 - static_cast<std::size_t>(position));
            // Only a kException code gets a description; other codes are reported by their HRESULT
            // alone.
            if (e.code() == hresult::kException) describe(exception, e.what());
            return e.code();
        } catch (const std::exception& e) {
            // Any other C++ error becomes DISP_E_EXCEPTION, with its message in the exception
            // record.
            describe(exception, e.what());
            return DISP_E_EXCEPTION;
        } catch (...) {
            describe(exception, "unexpected failure");
            return DISP_E_EXCEPTION;
        }
    }

  private:
    // Fills the caller's EXCEPINFO, whose BSTRs then become the caller's to free. A message that
    // does not convert from UTF-8 is described as '?'.
    static void describe(EXCEPINFO* exception, const char* utf8) {
        if (!exception) return;
        *exception = EXCEPINFO{};
        exception->bstrSource = SysAllocString(L"Zirok");
        exception->bstrDescription = toBstr(utf8ToWide(utf8).value_or(u"?"));
        exception->scode = E_FAIL;
    }

    // The out value goes back in the type of the caller's reference.
    static void writeBack(const Variant& value, VARIANT& arg) {
        // The reference's own type, with the VT_BYREF bit removed.
        const VARTYPE type = static_cast<VARTYPE>(V_VT(&arg) & ~VT_BYREF);
        if (type == VT_VARIANT) {
            // A VARIANT reference takes the value as it is, after its old content is released.
            VariantClear(V_VARIANTREF(&arg));
            fromVariant(value, *V_VARIANTREF(&arg));
            return;
        }
        VARIANT converted;
        VariantInit(&converted);
        fromVariant(value, converted);
        // Converts in place to the reference's type. For example, an I4 out value of 5 written to
        // a VT_BSTR reference becomes the text "5". A value that cannot convert raises a type
        // mismatch.
        if (FAILED(VariantChangeType(&converted, &converted, 0, type))) {
            VariantClear(&converted);
            mismatch("an out value does not fit the caller's reference");
        }
        switch (type) {
            case VT_I4:
                *V_I4REF(&arg) = V_I4(&converted);
                break;
            case VT_I2:
                *V_I2REF(&arg) = V_I2(&converted);
                break;
            case VT_BOOL:
                *V_BOOLREF(&arg) = V_BOOL(&converted);
                break;
            case VT_CY:
                *V_CYREF(&arg) = V_CY(&converted);
                break;
            case VT_R8:
                *V_R8REF(&arg) = V_R8(&converted);
                break;
            case VT_BSTR:
                // The caller's old text is freed before the new one takes its place.
                SysFreeString(*V_BSTRREF(&arg));
                *V_BSTRREF(&arg) = V_BSTR(&converted);
                V_VT(&converted) = VT_EMPTY;  // the caller owns the text now
                break;
            default:
                // Reference types not listed here are left unchanged.
                break;
        }
        VariantClear(&converted);
    }

    // Starts at 1, because the pointer exposeDispatch returns already carries a reference.
    std::atomic<ULONG> references_{1};
    std::shared_ptr<Dispatch> dispatch_;
    ITypeInfo* typeInfo_;
    std::vector<IID> iids_;
    OtherInterfaces others_;
};

}  // namespace

long moduleReferences() {
    return gReferences.load();
}
void lockModule() {
    ++gReferences;
}
void unlockModule() {
    --gReferences;
}

IDispatch* exposeDispatch(std::shared_ptr<Dispatch> dispatch, ITypeInfo* typeInfo,
                          std::vector<IID> extraIids, OtherInterfaces others) {
    // The new object comes with its single reference, which the caller must release.
    return new ComDispatch(std::move(dispatch), typeInfo, std::move(extraIids), std::move(others));
}

std::shared_ptr<Dispatch> wrapDispatch(IDispatch* dispatch) {
    // A null IDispatch yields a null Dispatch. Otherwise the wrapper adds its own reference, and
    // the caller keeps theirs.
    if (!dispatch) return nullptr;
    return std::make_shared<ComClient>(dispatch);
}

Variant toVariant(const VARIANT& in) {
    const VARIANT* v = &in;
    // One level of VARIANT reference is looked through. Other by-reference types go to the numeric
    // conversion below.
    if (V_VT(v) == (VT_VARIANT | VT_BYREF)) v = V_VARIANTREF(v);
    switch (V_VT(v)) {
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_I4:
            return Variant(static_cast<std::int32_t>(V_I4(v)));
        case VT_BOOL:
            return Variant::fromBoolWord(V_BOOL(v));
        case VT_BSTR:
            return Variant(fromBstr(V_BSTR(v)));
        case VT_CY:
            return Variant(Currency{V_CY(v).int64});
        case VT_DISPATCH:
            return Variant(wrapDispatch(V_DISPATCH(v)));
        case VT_UNKNOWN: {
            IDispatch* dispatch = nullptr;
            // An IUnknown is accepted only when it also answers IDispatch; a null one is a
            // mismatch.
            if (!V_UNKNOWN(v) || FAILED(V_UNKNOWN(v)->QueryInterface(
                                     IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
                mismatch("an object without a dispatch interface");
            Variant out(wrapDispatch(dispatch));
            // QueryInterface added a reference and the wrapper took its own, so this one is
            // released.
            dispatch->Release();
            return out;
        }
        default:
            break;
    }
    // Other numbers: whole ones as a 32-bit integer, fractional ones as
    // currency, which keeps four decimals exactly.
    const VARTYPE base = static_cast<VARTYPE>(V_VT(v) & ~VT_BYREF);
    // For example, a VT_R8 of 2.5 becomes currency 25000 (four implied decimals), a VT_I2 of 7
    // becomes the integer 7, and a VT_R8 too large for currency raises the overflow error.
    const bool fractional = base == VT_R4 || base == VT_R8 || base == VT_DECIMAL || base == VT_DATE;
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr =
        VariantChangeType(&converted, const_cast<VARIANT*>(v), 0, fractional ? VT_CY : VT_I4);
    // Overflow gets its own code, apart from a type that cannot convert at all.
    if (hr == DISP_E_OVERFLOW) throw AutomationError(hresult::kOverflow, "value out of range");
    if (FAILED(hr)) mismatch("an argument of a type the service object does not take");
    // Both targets are plain numbers: nothing to clear.
    if (fractional) return Variant(Currency{V_CY(&converted).int64});
    return Variant(static_cast<std::int32_t>(V_I4(&converted)));
}

void fromVariant(const Variant& value, VARIANT& out) {
    // Any old content of out is released first, so out must already be initialised.
    VariantClear(&out);
    const Variant& v = value.value();
    switch (v.type()) {
        case VarType::Empty:
            break;
        case VarType::I4:
            V_VT(&out) = VT_I4;
            V_I4(&out) = v.asInt();
            break;
        case VarType::Bool:
            V_VT(&out) = VT_BOOL;
            V_BOOL(&out) = v.asVariantBool();
            break;
        case VarType::BStr:
            V_VT(&out) = VT_BSTR;
            V_BSTR(&out) = toBstr(v.asString());
            break;
        case VarType::Cy:
            V_VT(&out) = VT_CY;
            V_CY(&out).int64 = v.asCurrency().value;
            break;
        case VarType::Dispatch: {
            V_VT(&out) = VT_DISPATCH;
            const auto& dispatch = v.asDispatch();
            // A null object stays null. An object that came in through ComClient goes back out as
            // its original IDispatch with one more reference. Any other Dispatch is wrapped in a
            // new ComDispatch, whose single reference out now owns.
            if (!dispatch) {
                V_DISPATCH(&out) = nullptr;
            } else if (auto* client = dynamic_cast<ComClient*>(dispatch.get())) {
                client->get()->AddRef();
                V_DISPATCH(&out) = client->get();
            } else {
                V_DISPATCH(&out) = exposeDispatch(dispatch, nullptr);
            }
            break;
        }
    }
}

}  // namespace zirok::platform::com
