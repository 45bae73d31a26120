#[derive(Error)]
union U { a: u8, b: u16 }

#[derive(Error, Debug)]
#[error(42)]
struct Bad;

#[derive(Error, Debug)]
#[error("a")]
#[error("b")]
struct Twice;

#[derive(Error, Debug)]
struct Missing { #[source] #[source] a: E }

#[derive(Error, Debug)]
#[error(transparent, "x")]
struct T2(A, B);
