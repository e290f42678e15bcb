local function split(s, sep)
    local out, start = {}, 1
    while true do
        local at = string.find(s, sep, start, true)
        if not at then
            out[#out + 1] = string.sub(s, start)
            return out
        end
        out[#out + 1] = string.sub(s, start, at - 1)
        start = at + #sep
    end
end

local lines = {}
for i = 0, 199999 do
    lines[#lines + 1] = "item" .. i .. "," .. i % 97 .. "," .. i * 3 % 1000
end
local text = table.concat(lines, "\n")
local rows = split(text, "\n")
local total = 0
for r = 1, #rows do
    local fields = split(rows[r], ",")
    total = total + tonumber(fields[2]) + tonumber(fields[3])
end
print(#rows .. " " .. #text .. " " .. total)
