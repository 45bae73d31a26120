#[derive(Error, Debug)]
pub enum Types<'a, T: ?Sized + 'a> {
    #[error("refs")]
    Refs(&'a mut T, *const u8, *mut [T; 2], (u8,), ()),
    #[error("fns")]
    Fns(fn(u8, ...) -> !, for<'b> fn(&'b u8), extern "C" fn()),
    #[error("traits")]
    Traits(Box<dyn Fn(u8) -> u8 + Send + 'a>, <T as Trait>::Assoc, m!(x), _),
    #[error("paths")]
    Paths(::std::vec::Vec<Option<T>>, crate::a::B<{ 1 + 2 }, N = 3, Item: Copy>),
}
