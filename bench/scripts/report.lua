local function make_orders(n)
    local orders = {}
    local seed = 3
    for i = 0, n - 1 do
        seed = (seed * 75 + 74) % 65537
        orders[i + 1] = { id = i, name = "item" .. seed % 500, qty = seed % 9 + 1, price = seed % 250 + 5 }
    end
    return orders
end

local function line(o)
    return "#" .. o.id .. " " .. o.name .. ": " .. o.qty .. " x " .. o.price .. " = " ..
        o.qty * o.price .. "\n"
end

local orders = make_orders(100000)
local parts = {}
local total = 0
for i = 1, #orders do
    local o = orders[i]
    parts[#parts + 1] = line(o)
    total = total + o.qty * o.price
end
local report = table.concat(parts)
print(#report .. " " .. total)
