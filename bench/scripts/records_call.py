class Particle:
    def __init__(self, x, y, vx, vy):
        self.x = x
        self.y = y
        self.vx = vx
        self.vy = vy


def make_particles(n):
    ps = []
    seed = 1
    for _ in range(n):
        seed = (seed * 75 + 74) % 65537
        x = seed % 1000
        seed = (seed * 75 + 74) % 65537
        y = seed % 1000
        ps.append(Particle(x, y, seed % 7 - 3, seed % 5 - 2))
    return ps


def step(p):
    vx = p.vx
    vy = p.vy
    x = p.x + vx
    y = p.y + vy
    if x < 0 or x >= 1000:
        vx = -vx
        x = p.x
    if y < 0 or y >= 1000:
        vy = -vy
        y = p.y
    return Particle(x, y, vx, vy)


def main():
    ps = make_particles(5000)
    n = len(ps)
    for _ in range(400):
        for i in range(n):
            ps[i] = step(ps[i])
    sx = sum(p.x for p in ps)
    sy = sum(p.y for p in ps)
    print(sx, sy)


main()
