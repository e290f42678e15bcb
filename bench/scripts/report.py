class Order:
    def __init__(self, id, name, qty, price):
        self.id = id
        self.name = name
        self.qty = qty
        self.price = price


def make_orders(n):
    orders = []
    seed = 3
    for i in range(n):
        seed = (seed * 75 + 74) % 65537
        orders.append(Order(i, "item" + str(seed % 500), seed % 9 + 1, seed % 250 + 5))
    return orders


def line(o):
    return ("#" + str(o.id) + " " + o.name + ": " + str(o.qty) + " x " + str(o.price) + " = "
            + str(o.qty * o.price) + "\n")


def main():
    orders = make_orders(100000)
    report = ""
    total = 0
    for o in orders:
        report = report + line(o)
        total = total + o.qty * o.price
    print(len(report), total)


main()
