// Construction, release and copy-on-write of values.
#include "runtime/value.hpp"


namespace zunt {

Value Value::str(std::string text) {
    auto* o = new StrObj();
    o->text = std::move(text);
    Value v;
    v.kind_ = ValueKind::Str;
    v.word_.obj = o;
    return v;
}

Value Value::list(std::vector<Value> items) {
    auto* o = new ListObj();
    o->items = std::move(items);
    Value v;
    v.kind_ = ValueKind::List;
    v.word_.obj = o;
    return v;
}

Value Value::ok(Value inner) {
    auto* o = new BoxObj();
    o->inner = std::move(inner);
    Value v;
    v.kind_ = ValueKind::Ok;
    v.word_.obj = o;
    return v;
}

Value Value::err(Value inner) {
    auto* o = new BoxObj();
    o->inner = std::move(inner);
    Value v;
    v.kind_ = ValueKind::Err;
    v.word_.obj = o;
    return v;
}

Value Value::fn(std::vector<Sym> params, BlockPtr body, std::shared_ptr<const FnCode> code,
                std::vector<Value> env) {
    auto* o = new FnObj();
    o->params = std::move(params);
    o->body = std::move(body);
    o->code = std::move(code);
    o->env = std::move(env);
    Value v;
    v.kind_ = ValueKind::Fn;
    v.word_.obj = o;
    return v;
}

Value Value::make_struct(Sym name, std::vector<std::pair<Sym, Value>> fields) {
    auto* o = new StructObj();
    o->name = name;
    o->fields = std::move(fields);
    Value v;
    v.kind_ = ValueKind::Struct;
    v.word_.obj = o;
    return v;
}

Value Value::make_variant(Sym enum_name, Sym variant, std::vector<Value> payload) {
    auto* o = new VariantObj();
    o->enum_name = enum_name;
    o->variant = variant;
    o->payload = std::move(payload);
    Value v;
    v.kind_ = ValueKind::Variant;
    v.word_.obj = o;
    return v;
}

void Value::destroy() noexcept {
    switch (kind_) {
        case ValueKind::Str: delete static_cast<StrObj*>(word_.obj); break;
        case ValueKind::List: delete static_cast<ListObj*>(word_.obj); break;
        case ValueKind::Ok:
        case ValueKind::Err: delete static_cast<BoxObj*>(word_.obj); break;
        case ValueKind::Fn: delete static_cast<FnObj*>(word_.obj); break;
        case ValueKind::Struct: delete static_cast<StructObj*>(word_.obj); break;
        case ValueKind::Variant: delete static_cast<VariantObj*>(word_.obj); break;
        default: break;
    }
}

std::vector<Value>& Value::list_mut() {
    auto* o = static_cast<ListObj*>(word_.obj);
    if (o->refs > 1) {
        auto* copy = new ListObj();
        copy->items = o->items;
        --o->refs;
        word_.obj = copy;
        o = copy;
    }
    return o->items;
}

std::string& Value::str_mut() {
    auto* o = static_cast<StrObj*>(word_.obj);
    if (o->refs > 1) {
        auto* copy = new StrObj();
        copy->text = o->text;
        --o->refs;
        word_.obj = copy;
        o = copy;
    }
    return o->text;
}

}  // namespace zunt
