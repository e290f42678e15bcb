local function make_particles(n)
    local ps = {}
    local seed = 1
    for i = 1, n do
        seed = (seed * 75 + 74) % 65537
        local x = seed % 1000
        seed = (seed * 75 + 74) % 65537
        local y = seed % 1000
        ps[i] = { x = x, y = y, vx = seed % 7 - 3, vy = seed % 5 - 2 }
    end
    return ps
end

local function step(p)
    local vx, vy = p.vx, p.vy
    local x, y = p.x + vx, p.y + vy
    if x < 0 or x >= 1000 then
        vx = -vx
        x = p.x
    end
    if y < 0 or y >= 1000 then
        vy = -vy
        y = p.y
    end
    return { x = x, y = y, vx = vx, vy = vy }
end

local ps = make_particles(5000)
local n = #ps
for _ = 1, 400 do
    for i = 1, n do
        ps[i] = step(ps[i])
    end
end
local sx, sy = 0, 0
for i = 1, n do
    sx = sx + ps[i].x
    sy = sy + ps[i].y
end
print(sx .. " " .. sy)
