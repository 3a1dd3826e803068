-- The sample database the program opens on a first start: a small shop with customers, products
-- and orders, so that a new user sees a linked grid at once. The build turns this script into
-- Sample.db beside the program.
CREATE TABLE customers (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    city TEXT,
    joined TEXT
);
INSERT INTO customers (id, name, city, joined) VALUES
    (1, 'Ada Byrne', 'Dublin', '2021-03-14'),
    (2, 'Bruno Costa', 'Porto', '2020-11-02'),
    (3, 'Chen Wei', 'Suzhou', '2022-06-30'),
    (4, 'Dana Novak', 'Brno', '2019-01-21'),
    (5, 'Eli Haddad', 'Haifa', '2023-02-08'),
    (6, 'Femi Okafor', 'Lagos', '2021-09-17'),
    (7, 'Greta Lind', 'Uppsala', '2020-04-05'),
    (8, 'Hugo Marin', 'Lyon', '2022-12-11');

CREATE TABLE products (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    price REAL NOT NULL,
    in_stock INTEGER NOT NULL
);
INSERT INTO products (id, name, price, in_stock) VALUES
    (1, 'Tea, green', 4.5, 120),
    (2, 'Tea, black', 3.9, 80),
    (3, 'Coffee beans', 9.75, 45),
    (4, 'Honey', 6.2, 30),
    (5, 'Oat biscuits', 2.85, 200);

CREATE TABLE orders (
    id INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    quantity INTEGER NOT NULL,
    ordered TEXT NOT NULL
);
INSERT INTO orders (id, customer_id, product_id, quantity, ordered) VALUES
    (1, 1, 3, 2, '2024-01-05'),
    (2, 2, 1, 5, '2024-01-06'),
    (3, 3, 5, 12, '2024-01-09'),
    (4, 1, 4, 1, '2024-02-01'),
    (5, 6, 2, 3, '2024-02-14'),
    (6, 8, 3, 1, '2024-03-02');
